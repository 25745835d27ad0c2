#pragma once

#include <QIcon>

namespace brindle::res {
// Icon 104, compiled into the program.
QIcon Icon104();
}  // namespace brindle::res
