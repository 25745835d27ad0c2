#include "ui/child_windows.h"

#include "app/interface_texts.h"
#include "app/toolkit/toolkit.h"
#include "ui/about_window.h"
#include "ui/check_window.h"
#include "ui/same_file_window.h"
#include "ui/settings_window.h"
#include "ui/tic_window.h"

namespace brindle::ui {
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
    return std::make_unique<SettingsWindow>();
}

std::unique_ptr<QDialog> ChildWindows::CreateAboutWindow()
{
    return std::make_unique<AboutWindow>();
}

std::unique_ptr<QDialog> ChildWindows::CreateCheckWindow()
{
    return std::make_unique<CheckWindow>(*this);
}

}  // namespace brindle::ui
