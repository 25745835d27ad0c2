#include "ui/child_windows.h"

#include "app/interface_texts.h"
#include "app/toolkit/dialog.h"
#include "app/toolkit/toolkit.h"
#include "ui/settings_window.h"

namespace brindle::ui {
namespace {

// The windows on their templates, with only their closing buttons working yet.
class PlainWindow : public toolkit::Dialog {
public:
    explicit PlainWindow(int templateId) : Dialog(res::Template(templateId))
    {
        connect(this, &Dialog::ButtonClicked, this, [this](int id) {
            if (id == 1)
                accept();
            else if (id == 2)
                reject();
        });
    }
};

}  // namespace

std::unique_ptr<QDialog> ChildWindows::CreateTicWindow(const std::string& ticName)
{
    auto window = std::make_unique<PlainWindow>(109);
    window->setWindowTitle(toolkit::FromCp1251(Text(TextId::FilePrefix)) +
                           toolkit::FromFileName(ticName));
    return window;
}

std::unique_ptr<QDialog> ChildWindows::CreateSettingsWindow()
{
    return std::make_unique<SettingsWindow>();
}

std::unique_ptr<QDialog> ChildWindows::CreateAboutWindow()
{
    return std::make_unique<PlainWindow>(115);
}

}  // namespace brindle::ui
