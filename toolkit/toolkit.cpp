#include "toolkit/toolkit.h"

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
#include "base/code_page.h"
#include "base/interface_texts.h"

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

// The edit holds Unicode, a files path is bytes, and a directory name need not be UTF-8
// (KOI8-R and Windows-1251 names are common on a node). Valid UTF-8 shows as its
// characters; every other byte shows as one character of a private-use block that stands
// for that byte alone, so any path comes back from the edit with exactly its bytes.
// Characters of that block found in valid UTF-8 are shown byte by byte too.
constexpr char16_t kByteBlock = 0xF700;  // U+F780 to U+F7FF stand for bytes 0x80 to 0xFF

bool StandsForAByte(char32_t c) { return c >= kByteBlock + 0x80 && c <= kByteBlock + 0xFF; }

// The code point of a well-formed UTF-8 sequence at bytes[i], and its length; 0 when
// there is none (overlong forms, surrogates and values past U+10FFFF are not UTF-8).
std::size_t Utf8At(std::string_view bytes, std::size_t i, char32_t& c)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[i + k]); };
    const unsigned char lead = b(0);
    std::size_t length = 0;
    char32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((b(k) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (b(k) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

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

QString PathForEdit(std::string_view bytes)
{
    QString out;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        char32_t c = 0;
        const std::size_t length = byte < 0x80 ? 0 : Utf8At(bytes, i, c);
        if (byte < 0x80) {
            out.append(QChar(static_cast<char16_t>(byte)));
            ++i;
        } else if (length == 0 || StandsForAByte(c)) {
            out.append(QChar(static_cast<char16_t>(kByteBlock + byte)));
            ++i;
        } else {
            out.append(QString::fromUcs4(&c, 1));
            i += length;
        }
    }
    return out;
}

std::string PathFromEdit(const QString& text)
{
    std::string out;
    const auto put = [&out](char32_t c) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (StandsForAByte(u)) {
            out.push_back(static_cast<char>(u - kByteBlock));
        } else if (QChar::isHighSurrogate(u) && i + 1 < text.size() &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            put(QChar::surrogateToUcs4(u, text[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(u)) {
            put(0xFFFD);  // half a pair names no character
        } else {
            put(u);
        }
    }
    return out;
}

namespace {

const SharedState*& FollowedState()
{
    static const SharedState* followed = nullptr;
    return followed;
}

}  // namespace

void FollowTextsOf(const SharedState* shared) { FollowedState() = shared; }

const SharedState* FollowedTexts() { return FollowedState(); }

const TextTable& InterfaceTexts()
{
    const SharedState* shared = FollowedState();
    return shared ? Texts(*shared) : EnglishTexts();
}

bool InterfaceIsRussian() { return &InterfaceTexts() == &RussianTexts(); }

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

// The start sets the application's name to the program's display name.
QString DisplayName() { return QCoreApplication::applicationName(); }

void SetMessageInterceptor(MessageInterceptor interceptor)
{
    Interceptor() = std::move(interceptor);
}

namespace {

QuestionInterceptor& Questioner()
{
    static QuestionInterceptor interceptor;
    return interceptor;
}

}  // namespace

void SetQuestionInterceptor(QuestionInterceptor interceptor)
{
    Questioner() = std::move(interceptor);
}

bool AskYesNo(QWidget* owner, std::string_view questionCp1251)
{
    FollowLanguage();
    const MessageRecord record{DisplayName(), FromCp1251(questionCp1251), MessageIcon::Warning};
    if (Questioner())
        return Questioner()(record);
    QMessageBox box(QMessageBox::Question, record.Caption, record.Text,
                    QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString FromMessageParts(const windows::MessageParts& parts)
{
    QString text;
    for (const windows::MessagePart& part : parts)
        text += part.Kind == windows::TextKind::FileName ? FromFileName(part.Text)
                                                         : FromCp1251(part.Text);
    return text;
}

void ShowMessage(QWidget* owner, std::string_view textCp1251, MessageIcon icon)
{
    ShowMessageText(owner, FromCp1251(textCp1251), icon);
}

void ShowMessageText(QWidget* owner, const QString& text, MessageIcon icon)
{
    FollowLanguage();
    const MessageRecord record{DisplayName(), text, icon};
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
