/*
 * Creates the child windows and runs each modally over the window that asked for it. The Run
 * methods build their dialog through the matching virtual Create method, so an override there
 * changes what opens, and RunOver() turns the dialog's result into an Outcome. The toolkit follows
 * the session's texts from construction until the destructor restores the earlier source, so
 * nested objects must be destroyed in reverse order of creation.
 */
#include "ui/child_windows.h"

#include "base/interface_texts.h"
#include "toolkit/toolkit.h"
#include "ui/about_window.h"
#include "ui/check_window.h"
#include "ui/same_file_window.h"
#include "ui/settings_window.h"
#include "ui/tic_window.h"

namespace brindle::ui {
namespace {

// Owns the child and destroys it on return. An opener that is not a QWidget casts to null. Only
// Rejected becomes Cancel; other result codes count as Ok.
windows::Outcome RunOver(windows::WindowControls& opener, std::unique_ptr<QDialog> child)
{
    const int result = toolkit::RunModalChild(dynamic_cast<QWidget*>(&opener), *child);
    return result == QDialog::Rejected ? windows::Outcome::Cancel : windows::Outcome::Ok;
}

}  // namespace

// The source followed so far is saved in the initialiser list, before the body replaces it.
ChildWindows::ChildWindows(brindle::Session& session)
    : session_(session), followedBefore_(toolkit::FollowedTexts())
{
    toolkit::FollowTextsOf(&session.Shared);
}

// The windows made before these, over this session or another, are followed again.
ChildWindows::~ChildWindows() { toolkit::FollowTextsOf(followedBefore_); }

std::unique_ptr<QDialog> ChildWindows::CreateTicWindow(const std::string& ticName)
{
    return std::make_unique<TicWindow>(ticName, *this);
}

std::unique_ptr<QDialog> ChildWindows::CreateSameFileWindow(const TicRecord& record)
{
    return std::make_unique<SameFileWindow>(record, *this);
}

std::unique_ptr<QDialog> ChildWindows::CreateSettingsWindow()
{
    return std::make_unique<SettingsWindow>(session_);
}

std::unique_ptr<QDialog> ChildWindows::CreateAboutWindow()
{
    return std::make_unique<AboutWindow>(session_);
}

windows::Outcome ChildWindows::RunTicWindow(windows::WindowControls& opener,
                                            const std::string& ticName)
{
    return RunOver(opener, CreateTicWindow(ticName));
}

windows::Outcome ChildWindows::RunSettingsWindow(windows::WindowControls& opener)
{
    return RunOver(opener, CreateSettingsWindow());
}

windows::Outcome ChildWindows::RunAboutWindow(windows::WindowControls& opener)
{
    return RunOver(opener, CreateAboutWindow());
}

windows::Outcome ChildWindows::RunCheckWindow(windows::WindowControls& opener)
{
    return RunOver(opener, CreateCheckWindow());
}

windows::Outcome ChildWindows::RunSameFileWindow(windows::WindowControls& opener,
                                                 const TicRecord& record)
{
    return RunOver(opener, CreateSameFileWindow(record));
}

// Passes this object, not just the session, because the Check window opens TIC windows through
// CreateTicWindow().
std::unique_ptr<QDialog> ChildWindows::CreateCheckWindow()
{
    return std::make_unique<CheckWindow>(*this);
}

}  // namespace brindle::ui
