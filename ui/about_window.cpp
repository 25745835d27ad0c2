#include "ui/about_window.h"

#include <QTimer>

#include "app/application.h"
#include "base/fs.h"
#include "toolkit/resources.h"

namespace brindle::ui {

AboutWindow::AboutWindow(std::string executablePath, QWidget* parent,
                         const SharedState& shared)
    : Dialog(res::Template(115), parent),
      model_(*this, shared.Language, std::move(executablePath))
{
    model_.SetUp();
    // Read by scrolling, not a stop on the way between the two buttons.
    Control(AboutId::HelpEdit)->setFocusPolicy(Qt::ClickFocus);
    Control(AboutId::Ok)->setFocus();

    connect(this, &Dialog::ButtonClicked, this, [this](int id) {
        if (id == AboutId::Ok)
            model_.Ok();
        else if (id == AboutId::Save)
            model_.Save();
    });
}

std::string AboutWindow::RunningExecutable()
{
    if (const Application* app = Application::Instance(); app && !app->ExecutableLocation().empty())
        return app->ExecutableLocation();
    return fs::ExecutablePath();
}

void AboutWindow::showEvent(QShowEvent* event)
{
    Dialog::showEvent(event);
    if (firstShow_) {
        firstShow_ = false;
        QTimer::singleShot(0, this, [this] { BringToForeground(); });
    }
}

}  // namespace brindle::ui
