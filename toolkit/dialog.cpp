/*
 * Turns a dialog template into a fixed-size Qt window and lets the rest of the program work with
 * its controls by number. The constructor sets the font, derives the dialog units from it, builds
 * the controls and then ties captions to controls for screen readers; each of these steps needs
 * the one before it. Afterwards texts go in and out by id, converted between Qt strings and
 * Windows-1251 or file name bytes, and button clicks leave as one signal carrying the id. The
 * template is held by reference and must outlive the window. The functions at the end fill and
 * search drop-down lists with the same text rules.
 */
#include "toolkit/dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QShortcutEvent>
#include <QTextDocument>
#include <QTextOption>

#include "base/text.h"
#include "toolkit/list_box.h"
#include "toolkit/toolkit.h"
#include "toolkit/up_down.h"

namespace brindle::toolkit {
namespace {

bool Has(std::uint32_t style, std::uint32_t flag) { return (style & flag) != 0; }

QFont DialogFont(const DialogTemplate& t)
{
    // "MS Sans Serif" and every other face name fall back to the system's sans-serif.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(t.PointSize);
    return font;
}

// Captions keep the layout of the template; one that would not fit its control in the
// dialog font (a longer translation, a larger system font) is drawn smaller instead of
// being cut.
void FitCaption(QWidget* w, const QString& text)
{
    // Measured from the parent's font, not the control's own, which an earlier long caption may
    // have shrunk. A shorter caption set later thus grows back to full size.
    const QFont base = w->parentWidget() ? w->parentWidget()->font() : w->font();
    QString shown = text;
    shown.remove(QLatin1Char('&'));
    int room = w->width();
    bool oneLine = true;
    if (auto* label = qobject_cast<QLabel*>(w)) {
        room -= 2 * label->frameWidth() + 2;
        // A label lower than two text lines counts as one line: with a font height of 16, a label
        // 31 pixels high is shrunk to fit, while one of 32 keeps the base font and may wrap.
        oneLine = w->height() < 2 * QFontMetrics(base).height();
        if (oneLine)
            label->setWordWrap(false);
    } else {
        room -= 8;  // the button's bevel and margins
    }
    QFont font = base;
    if (oneLine) {
        // Steps down by half a point until the caption fits. From 9 points the last size tried is
        // 5.5, and a caption still too wide at that size stays there.
        for (qreal size = base.pointSizeF(); size > 5.0; size -= 0.5) {
            font.setPointSizeF(size);
            if (QFontMetrics(font).horizontalAdvance(shown) <= room)
                break;
        }
    }
    if (font != w->font())
        w->setFont(font);
}

// Qt answers a button's mnemonic with an animated click that lands about 100 ms later,
// so a key typed quickly after it (Enter for the default button) would act first. Here
// the mnemonic clicks at once, before the next key is read. An ambiguous mnemonic keeps
// Qt's handling: it moves the focus between the buttons that share the letter.
class MnemonicClicksAtOnce : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true keeps the shortcut from the button, so Qt's own delayed click does not follow
    // as a second one.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Shortcut)
            return QObject::eventFilter(watched, event);
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || static_cast<QShortcutEvent*>(event)->isAmbiguous())
            return QObject::eventFilter(watched, event);
        // Checkable buttons take the focus as a mouse click would give it; an ordinary push button
        // is clicked and the focus stays where it was.
        if (button->isCheckable() && (button->focusPolicy() & Qt::ClickFocus))
            button->setFocus(Qt::ShortcutFocusReason);
        button->click();
        return true;
    }
};

// Qt's text widgets use a single newline, so the pairs are reduced here; ItemText puts them back
// when it reads a multi-line field.
QString MultiLineToQt(std::string_view text)
{
    QString s = FromCp1251(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

}  // namespace

Dialog::Dialog(const DialogTemplate& dialogTemplate, QWidget* parent)
    : QDialog(parent), template_(dialogTemplate)
{
    // With CustomizeWindowHint only the title bar parts named here are asked for, which is how the
    // maximise box is left out.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                            Qt::WindowCloseButtonHint;
    if (Has(template_.Style, DialogStyle::SystemModal))
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    setWindowModality(Qt::ApplicationModal);
    // The font must be set before the measuring below: the units come from its letter widths and
    // height, and every position and size in Build is scaled by them.
    setFont(DialogFont(template_));
    const QFontMetrics fm(font());
    units_ = DialogUnits::FromMetrics(fm.horizontalAdvance(QStringLiteral(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")),
                                      fm.height());
    FollowLanguage();
    // Not dispatched: no derived window exists yet, and the template's title is this
    // class's own business.
    Dialog::SetTitle(template_.Title);
    Build();
    setFixedSize(units_.X(template_.Width), units_.Y(template_.Height));
    // SetItemText consults this set, so that a new caption on one of these controls also renews
    // the spoken names built from it.
    for (const ControlName& name : template_.Names) {
        for (const NamePart& part : name.Parts) {
            if (part.Control != kNoId)
                namingCaptions_.insert(part.Control);
        }
    }
    // A combo box on Linux speaks its current item as its name; its label reaches the
    // screen reader as the label relation, which a buddy label gives.
    for (const ControlName& name : template_.Names) {
        auto* combo = qobject_cast<QComboBox*>(Control(name.Control));
        if (!combo || name.Parts.empty())
            continue;
        // A label can have one buddy and the combo box needs one label, so only the first part of
        // the name is used.
        if (QLabel* label = NamingLabel(name.Parts.front()))
            label->setBuddy(combo);
    }
    RefreshAccessibleNames();
}

QLabel* Dialog::NamingLabel(const NamePart& part) const
{
    if (part.Control != kNoId)
        return qobject_cast<QLabel*>(Control(part.Control));
    // A fixed label has no id: it is found by its caption.
    const QString caption = FromCp1251(part.Fixed);
    for (QLabel* label : findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        // Build gives an object name to each control with an id, so an empty one marks a fixed
        // label. If several share the caption, the first found is taken.
        if (label->objectName().isEmpty() && label->text() == caption)
            return label;
    }
    return nullptr;
}

void Dialog::RefreshAccessibleNames()
{
    // Run when the captions change with the language: Qt's own texts change with them.
    FollowLanguage();
    for (const ControlName& name : template_.Names) {
        QWidget* w = Control(name.Control);
        if (!w)
            continue;
        QStringList parts;
        for (const NamePart& part : name.Parts) {
            QString text;
            if (part.Interface)
                text = FromCp1251(brindle::Text(InterfaceTexts(), *part.Interface));
            else if (part.Control == kNoId)
                text = FromCp1251(part.Fixed);
            else if (auto* label = qobject_cast<QLabel*>(Control(part.Control)))
                text = label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(Control(part.Control)))
                text = button->text().remove(QLatin1Char('&'));
            // Line breaks and runs of blanks become single blanks, and empty parts are left out,
            // so the joined name has no gaps: " Size: " and "KB" give "Size: KB".
            text = text.simplified();
            if (!text.isEmpty())
                parts.push_back(text);
        }
        w->setAccessibleName(parts.join(QLatin1Char(' ')));
    }
    // The arrows' direction in the interface language; the interface texts have no
    // entry for it.
    const bool russian = InterfaceIsRussian();
    const QString up = russian ? QStringLiteral("вверх") : QStringLiteral("up");
    const QString down = russian ? QStringLiteral("вниз") : QStringLiteral("down");
    // Done after the loop above, because an up-down control borrows the accessible name its field
    // has just been given.
    for (UpDown* upDown : findChildren<UpDown*>()) {
        if (upDown->Buddy())
            upDown->SetAccessibleNames(upDown->Buddy()->accessibleName(), up, down);
    }
}

// Creates the controls in template order, and that order matters: it sets the tab order and
// decides which radio buttons belong together. What all kinds share, such as geometry, focus
// policy and id, is applied after the switch.
void Dialog::Build()
{
    QWidget* previousTabStop = nullptr;
    QButtonGroup* radioGroup = nullptr;
    auto* mnemonics = new MnemonicClicksAtOnce(this);
    for (const ControlTemplate& c : template_.Controls) {
        QWidget* w = nullptr;
        const QString caption = FromCp1251(c.Caption);
        // Consecutive radio buttons form one exclusive group and any other control ends it: radio,
        // radio, label, radio makes two groups.
        if (c.Kind != ControlKind::RadioPush)
            radioGroup = nullptr;
        switch (c.Kind) {
            case ControlKind::PushButton:
            case ControlKind::DefPushButton: {
                auto* b = new QPushButton(caption, this);
                b->setDefault(c.Kind == ControlKind::DefPushButton);
                connect(b, &QPushButton::clicked, this,
                        [this, id = c.Id] { emit ButtonClicked(id); });
                w = b;
                break;
            }
            case ControlKind::CheckPush:
            case ControlKind::RadioPush: {
                // With AutoCheck Qt toggles the button before the click is reported; without it
                // the click changes nothing and the window has to set the checked state itself.
                QPushButton* b = Has(c.Style, Style::AutoCheck)
                                     ? new QPushButton(caption, this)
                                     : new ManualCheckButton(caption, this);
                b->setCheckable(true);
                // An auto-default button becomes the dialog's default when it gets the focus, and
                // Enter would then press it instead of the template's default button.
                b->setAutoDefault(false);
                if (c.Kind == ControlKind::RadioPush) {
                    if (!radioGroup) {
                        radioGroup = new QButtonGroup(this);
                        radioGroup->setExclusive(true);
                    }
                    radioGroup->addButton(b);
                }
                connect(b, &QPushButton::clicked, this,
                        [this, id = c.Id] { emit ButtonClicked(id); });
                w = b;
                break;
            }
            case ControlKind::ListBox: {
                auto* list = new ListBox(this);
                list->SetSorted(Has(c.Style, Style::Sorted));
                // With ExtendedSel the list keeps the selection mode ListBox starts with.
                if (!Has(c.Style, Style::ExtendedSel))
                    list->setSelectionMode(QAbstractItemView::SingleSelection);
                w = list;
                break;
            }
            case ControlKind::ProgressBar: {
                auto* bar = new QProgressBar(this);
                bar->setRange(0, 100);
                bar->setTextVisible(false);
                w = bar;
                break;
            }
            case ControlKind::Label: {
                auto* label = new QLabel(caption, this);
                // Keeps Qt from reading a caption that contains tags as rich text.
                label->setTextFormat(Qt::PlainText);
                label->setWordWrap(!Has(c.Style, Style::NoWrap));
                const bool framed = Has(c.Style, Style::Sunken) || Has(c.Style, Style::Border);
                if (framed)
                    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                const Qt::Alignment horizontal =
                    Has(c.Style, Style::Centered) ? Qt::AlignHCenter : Qt::AlignLeft;
                // A framed one-line label reads best with the text in the middle of its
                // frame; a tall frame keeps its title at the top.
                const bool middle = (framed && c.H <= 16) || Has(c.Style, Style::CenterV);
                label->setAlignment(horizontal | (middle ? Qt::AlignVCenter : Qt::AlignTop));
                w = label;
                break;
            }
            case ControlKind::ComboDropList: {
                auto* combo = new QComboBox(this);
                combo->setEditable(false);
                w = combo;
                break;
            }
            case ControlKind::Edit: {
                if (Has(c.Style, Style::MultiLine)) {
                    auto* edit = new QPlainTextEdit(this);
                    edit->setReadOnly(Has(c.Style, Style::ReadOnly));
                    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
                    edit->setVerticalScrollBarPolicy(Has(c.Style, Style::VScroll)
                                                         ? Qt::ScrollBarAlwaysOn
                                                         : Qt::ScrollBarAsNeeded);
                    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                    if (Has(c.Style, Style::CenterLines)) {
                        // QPlainTextEdit has no alignment setting of its own, so the centring goes
                        // through the document's default text option.
                        QTextOption option = edit->document()->defaultTextOption();
                        option.setAlignment(Qt::AlignHCenter);
                        edit->document()->setDefaultTextOption(option);
                    }
                    w = edit;
                } else {
                    auto* edit = new QLineEdit(this);
                    edit->setReadOnly(Has(c.Style, Style::ReadOnly));
                    if (Has(c.Style, Style::Number)) {
                        // Lets the user type digits only; an empty field is accepted too, so a
                        // reader of the field must be ready for "".
                        edit->setValidator(new QRegularExpressionValidator(
                            QRegularExpression(QStringLiteral("[0-9]*")), edit));
                    }
                    w = edit;
                }
                break;
            }
            case ControlKind::UpDown: w = new UpDown(this); break;
        }
        // In Windows dialog templates the height of a drop list includes its opened list, so the
        // closed box takes the height Qt suggests instead.
        const int height =
            c.Kind == ControlKind::ComboDropList ? w->sizeHint().height() : units_.Y(c.H);
        // The geometry comes before the fitting below, since FitCaption measures the room from the
        // control's current width and height.
        w->setGeometry(units_.X(c.X), units_.Y(c.Y), units_.X(c.W), height);
        if (!caption.isEmpty() && (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)))
            FitCaption(w, caption);
        if (auto* list = qobject_cast<ListBox*>(w))
            list->FitToWholeRows();
        if (qobject_cast<QAbstractButton*>(w))
            w->installEventFilter(mnemonics);
        // Tab stops are chained in template order. Push buttons and combo boxes without the style
        // can still be clicked into, labels and progress bars take no focus, and edit fields and
        // lists keep the policy Qt gave them.
        if (Has(c.Style, Style::TabStop)) {
            w->setFocusPolicy(Qt::StrongFocus);
            if (previousTabStop)
                setTabOrder(previousTabStop, w);
            previousTabStop = w;
        } else if (qobject_cast<QPushButton*>(w) || qobject_cast<QComboBox*>(w)) {
            w->setFocusPolicy(Qt::ClickFocus);
        } else if (!qobject_cast<QAbstractScrollArea*>(w) && !qobject_cast<QLineEdit*>(w)) {
            w->setFocusPolicy(Qt::NoFocus);
        }
        if (c.Id != kNoId) {
            w->setObjectName(QString::number(c.Id));
            controls_[c.Id] = w;
        }
    }
}

// Does nothing when the id is unknown or replacement is null. Signal connections and the mnemonic
// filter of the old control are not carried over, and pointers to it obtained earlier are invalid
// afterwards.
void Dialog::ReplaceControl(int id, QWidget* replacement)
{
    QWidget* old = Control(id);
    if (!old || !replacement)
        return;
    for (const ControlTemplate& c : template_.Controls) {
        if (c.Id == id)
            replacement->setGeometry(units_.X(c.X), units_.Y(c.Y), units_.X(c.W), units_.Y(c.H));
    }
    replacement->setFocusPolicy(old->focusPolicy());
    replacement->setObjectName(old->objectName());
    // Next to the old one in the focus chain, which it leaves when deleted.
    setTabOrder(old, replacement);
    // The map is changed before the old control is deleted, so a lookup by id cannot return a
    // deleted widget.
    controls_[id] = replacement;
    delete old;
    RefreshAccessibleNames();
}

// An unknown id gives null, which the casts in SetItemText and ItemText pass on: setting then does
// nothing and reading returns an empty string.
QWidget* Dialog::Control(int id) const
{
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// Finds the kind of control by casting and converts the text to suit it. Buttons and labels are
// fitted again for each new caption. Combo boxes are not handled, although ItemText can read them.
void Dialog::SetItemText(int id, std::string_view text, windows::TextKind kind)
{
    QWidget* w = Control(id);
    const bool fileName = kind == windows::TextKind::FileName;
    const QString shown = fileName ? FromFileName(text) : QString();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(fileName ? shown : FromCp1251(text));
        FitCaption(b, b->text());
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        // A path keeps its own name in view: the start of a long one gives way.
        if (fileName)
            SetElidedPath(l, shown);
        else {
            l->setText(FromCp1251(text));
            FitCaption(l, l->text());
        }
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // A path that can be edited comes back with exactly its bytes.
        e->setText(fileName ? PathForEdit(text) : FromCp1251(text));
        // Shows the beginning of a text too long for the field; Qt would leave the cursor, and so
        // the view, at its end.
        e->setCursorPosition(0);
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        p->setPlainText(fileName ? shown : MultiLineToQt(text));
    }
    // Must follow the change above, because the names are rebuilt from the captions the controls
    // show now.
    if (namingCaptions_.count(id) != 0)
        RefreshAccessibleNames();
}

// The reverse of SetItemText. A button's caption comes back with its "&", and a control that holds
// no text, such as a list, gives an empty string.
std::string Dialog::ItemText(int id, windows::TextKind kind) const
{
    QWidget* w = Control(id);
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        text = b->text();
    else if (auto* l = qobject_cast<QLabel*>(w))
        // A path label shows an elided path; its tooltip holds it whole.
        text = kind == windows::TextKind::FileName && !l->toolTip().isEmpty() ? l->toolTip()
                                                                              : l->text();
    else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // Returned directly, because PathFromEdit already yields the bytes that PathForEdit was
        // given and the conversion at the end must not be applied to them.
        if (kind == windows::TextKind::FileName)
            return PathFromEdit(e->text());
        text = e->text();
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        text = p->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    else if (auto* c = qobject_cast<QComboBox*>(w))
        text = c->currentText();
    else
        return {};
    return kind == windows::TextKind::FileName ? ToFileName(text) : ToCp1251(text);
}

void Dialog::SetTitle(std::string_view text, windows::TextKind kind)
{
    setWindowTitle(kind == windows::TextKind::FileName ? FromFileName(text) : FromCp1251(text));
}

void Dialog::ShowMessage(std::string_view textCp1251, windows::MessageIcon icon)
{
    // The qualification is needed: inside the class the plain name would find this member function
    // instead of the free one.
    toolkit::ShowMessage(
        this, textCp1251,
        icon == windows::MessageIcon::Error ? MessageIcon::Error : MessageIcon::Warning);
}

void Dialog::ShowComposedMessage(const windows::MessageParts& parts, windows::MessageIcon icon)
{
    toolkit::ShowMessageText(
        this, FromMessageParts(parts),
        icon == windows::MessageIcon::Error ? MessageIcon::Error : MessageIcon::Warning);
}

void Dialog::EndModal(windows::Outcome outcome)
{
    // Every outcome other than Ok closes the window as rejected.
    done(outcome == windows::Outcome::Ok ? QDialog::Accepted : QDialog::Rejected);
}

void Dialog::BringToForeground()
{
    raise();
    activateWindow();
}

void Dialog::SetBusy(bool busy)
{
    // Qt keeps override cursors on a stack, so each call with true needs one with false. After two
    // calls with true, a single false still leaves the wait cursor showing.
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void AddComboItem(QComboBox* combo, std::string_view text, bool sorted)
{
    const QString item = FromCp1251(text);
    int at = combo->count();
    if (sorted) {
        at = 0;
        // Relies on the items present being in order already. An item goes behind those equal to
        // it: "Beta" added to "alpha", "beta", "gamma" lands at index 2.
        while (at < combo->count() && CompareFoldingAscii(ToCp1251(combo->itemText(at)), text) <= 0)
            ++at;
    }
    combo->insertItem(at, item);
}

int SelectComboString(QComboBox* combo, std::string_view text)
{
    for (int i = 0; i < combo->count(); ++i) {
        const std::string item = ToCp1251(combo->itemText(i));
        // The first match wins, not the closest: with "NEWS.ALL" before "NEWS", the text "news"
        // selects index 0. An empty text matches the first item, and when nothing matches the
        // selection stays as it was.
        if (item.size() >= text.size() &&
            EqualsFoldingAscii(std::string_view(item).substr(0, text.size()), text)) {
            combo->setCurrentIndex(i);
            return i;
        }
    }
    return -1;
}

// Leaves the selection alone and compares whole items, so with "NEWS.ALL" before "NEWS" the text
// "news" gives 1.
int FindComboStringExact(const QComboBox* combo, std::string_view text)
{
    for (int i = 0; i < combo->count(); ++i) {
        if (EqualsFoldingAscii(ToCp1251(combo->itemText(i)), text))
            return i;
    }
    return -1;
}

}  // namespace brindle::toolkit
