/*
 * Makes a new QIcon from an embedded XPM at each call.
 */
#include "toolkit/resources.h"

#include <QString>

namespace brindle::res {

QIcon Icon104() { return QIcon(QStringLiteral(":/icon104.xpm")); }

}  // namespace brindle::res
