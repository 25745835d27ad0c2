#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

#include "base/shared_state.h"
#include "windows/front_end.h"

class QDialog;
class QLabel;

// The one place where the program's bytes meet Qt's Unicode, and the few services of
// the window system that every window uses.
namespace brindle::toolkit {

// Interface texts and tic values are Windows-1251.
QString FromCp1251(std::string_view text);
std::string ToCp1251(const QString& text);
// File names are bytes in the file system's encoding.
QString FromFileName(std::string_view bytes);
std::string ToFileName(const QString& name);
// A message's pieces, each converted as its kind says, joined.
QString FromMessageParts(const windows::MessageParts& parts);
// A path in an edit, without loss: valid UTF-8 shows as its characters, every other byte
// as a private-use character that stands for it, so the edit gives back its very bytes.
QString PathForEdit(std::string_view bytes);
std::string PathFromEdit(const QString& text);

// The state whose texts the windows show; Qt's own texts follow its language. The GUI's
// windows are made over one session, which registers here (Qt's translations are the
// application's, not a window's).
void FollowTextsOf(const SharedState* shared);
const SharedState* FollowedTexts();
// Whether the interface speaks Russian now (the table the registered state selected).
bool InterfaceIsRussian();
// The texts of the registered state, English when none is.
const TextTable& InterfaceTexts();
// Makes Qt's own texts (an edit's context menu, the buttons of a message box) follow the
// interface language: Qt's Russian translations are loaded while Russian is picked and
// dropped again with English. Called wherever such texts may be made next; without the
// translations installed Qt's texts stay English.
void FollowLanguage();

// The caption of every message box: the executable's name without extension.
QString DisplayName();

enum class MessageIcon { Error, Warning };

// A message box owned by owner, with one OK button. A test can take the box instead
// of letting it run, so that no test ever waits in a modal box.
void ShowMessage(QWidget* owner, std::string_view textCp1251, MessageIcon icon);
// The same for a text already in Unicode.
void ShowMessageText(QWidget* owner, const QString& text, MessageIcon icon);
struct MessageRecord {
    QString Caption;
    QString Text;
    MessageIcon Icon;
};
using MessageInterceptor = std::function<void(const MessageRecord&)>;
void SetMessageInterceptor(MessageInterceptor interceptor);

// A question box (Windows-1251) with Yes and No, No the default; true for Yes. A test
// answers through its interceptor instead, as it does for messages.
bool AskYesNo(QWidget* owner, std::string_view questionCp1251);
using QuestionInterceptor = std::function<bool(const MessageRecord&)>;
void SetQuestionInterceptor(QuestionInterceptor interceptor);

// Minimises the opener, runs the child modally, restores the opener. Returns the
// child's result (QDialog::Accepted or QDialog::Rejected). An opener not shown yet is
// left unmapped until the child has closed; where a minimised window cannot be restored
// (Wayland) the opener is left as it is.
int RunModalChild(QWidget* opener, QDialog& child);

// Shows path in label, its start elided when it does not fit; the tooltip holds it whole.
void SetElidedPath(QLabel* label, const QString& path);

// Calls handler each time widget loses the keyboard focus, whether or not its text
// changed (editingFinished fires only on a change).
void OnFocusOut(QWidget* widget, std::function<void()> handler);

// Shows the wait cursor for the life of the object.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace brindle::toolkit
