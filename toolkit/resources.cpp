#include "toolkit/resources.h"

#include <QFile>
#include <QString>

namespace brindle::res {

QIcon Icon104() { return QIcon(QStringLiteral(":/icon104.xpm")); }

std::string HelpText(int id)
{
    QString name;
    if (id == kHelpEnglish)
        name = QStringLiteral(":/help121_en.txt");
    else if (id == kHelpRussian)
        name = QStringLiteral(":/help123_ru.txt");
    else
        return {};
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace brindle::res
