#include "ui/about_window.h"

#include <QTimer>

#include "app/application.h"
#include "app/fs.h"
#include "app/interface_texts.h"
#include "app/readme_file.h"
#include "app/shared_state.h"
#include "res/resources.h"

namespace brindle::ui {

AboutWindow::AboutWindow(std::string executablePath, QWidget* parent)
    : Dialog(res::Template(115), parent), executablePath_(std::move(executablePath))
{
    SetItemText(AboutId::Save, Text(TextId::SaveReadme));
    helpText_ = res::HelpText(Shared.Language != 0 ? res::kHelpRussian : res::kHelpEnglish);
    SetItemText(AboutId::HelpEdit, helpText_);
    // Read by scrolling, not a stop on the way between the two buttons.
    Control(AboutId::HelpEdit)->setFocusPolicy(Qt::ClickFocus);
    Control(AboutId::Ok)->setFocus();

    connect(this, &Dialog::ButtonClicked, this, [this](int id) {
        if (id == AboutId::Ok)
            accept();
        else if (id == AboutId::Save)
            Save();
    });
}

std::string AboutWindow::RunningExecutable()
{
    if (const Application* app = Application::Instance(); app && !app->ExecutableLocation().empty())
        return app->ExecutableLocation();
    return fs::ExecutablePath();
}

void AboutWindow::Save() { SaveReadme(helpText_, executablePath_); }

void AboutWindow::showEvent(QShowEvent* event)
{
    Dialog::showEvent(event);
    if (firstShow_) {
        firstShow_ = false;
        QTimer::singleShot(0, this, [this] { BringToForeground(); });
    }
}

}  // namespace brindle::ui
