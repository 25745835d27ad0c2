#include "app/toolkit/toolkit.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include <memory>

#include "app/application.h"
#include "app/code_page.h"
#include "app/interface_texts.h"

namespace brindle::toolkit {
namespace {

MessageInterceptor& Interceptor()
{
    static MessageInterceptor interceptor;
    return interceptor;
}

class FocusOutFilter : public QObject {
public:
    FocusOutFilter(QObject* parent, std::function<void()> handler)
        : QObject(parent), handler_(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut && handler_)
            handler_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> handler_;
};

struct QtTranslations {
    std::unique_ptr<QTranslator> Installed;
    bool Unavailable = false;
};

QtTranslations& Translations()
{
    static QtTranslations translations;
    return translations;
}

bool CannotRestoreMinimised()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace

QString FromCp1251(std::string_view text)
{
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (char c : text)
        out.append(QChar(static_cast<char16_t>(Cp1251ToUnicode(static_cast<unsigned char>(c)))));
    return out;
}

std::string ToCp1251(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return Utf8ToCp1251(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString FromFileName(std::string_view bytes)
{
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string ToFileName(const QString& name)
{
    const QByteArray b = QFile::encodeName(name);
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

bool InterfaceIsRussian()
{
    constexpr auto kName = static_cast<std::size_t>(TextId::LanguageName);
    return Text(TextId::LanguageName) == RussianTexts()[kName];
}

void FollowLanguage()
{
    QtTranslations& t = Translations();
    const bool russian = InterfaceIsRussian();
    if (russian && !t.Installed && !t.Unavailable) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(QStringLiteral("qtbase_ru"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(translator.get());
            t.Installed = std::move(translator);
        } else {
            t.Unavailable = true;  // looked for once, not at every window
        }
    } else if (!russian && t.Installed) {
        QCoreApplication::removeTranslator(t.Installed.get());
        t.Installed.reset();
    }
}

QString DisplayName()
{
    if (const Application* app = Application::Instance())
        return FromFileName(app->DisplayName());
    return QCoreApplication::applicationName();
}

void SetMessageInterceptor(MessageInterceptor interceptor)
{
    Interceptor() = std::move(interceptor);
}

void ShowMessage(QWidget* owner, std::string_view textCp1251, MessageIcon icon)
{
    FollowLanguage();
    const MessageRecord record{DisplayName(), FromCp1251(textCp1251), icon};
    if (Interceptor()) {
        Interceptor()(record);
        return;
    }
    QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Warning,
                    record.Caption, record.Text, QMessageBox::Ok, owner);
    box.exec();
}

int RunModalChild(QWidget* opener, QDialog& child)
{
    // An opener that was never shown stays unmapped while the child runs: X11 maps a
    // window's first show in the normal state whatever was asked, which would leave an
    // empty window standing behind the child. Its own run shows it afterwards. Where a
    // minimised window cannot be restored (Wayland) the opener stays as it is, under its
    // modal child: hiding it instead would end the opener's own modal run.
    const bool minimise = opener && opener->isVisible() && !CannotRestoreMinimised();
    if (minimise)
        opener->showMinimized();
    const int result = child.exec();
    if (minimise)
        opener->showNormal();
    return result;
}

void SetElidedPath(QLabel* label, const QString& path)
{
    // The start of a long path gives way, so that the directory's own name stays in view.
    const int room = label->contentsRect().width() - 2 * label->margin() - label->indent();
    label->setText(label->fontMetrics().elidedText(path, Qt::ElideLeft, room > 0 ? room : 0));
    label->setToolTip(path);
}

void OnFocusOut(QWidget* widget, std::function<void()> handler)
{
    widget->installEventFilter(new FocusOutFilter(widget, std::move(handler)));
}

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace brindle::toolkit
