/*
 * Builds the About dialog from its template, passes its buttons to the model and raises the window
 * the first time it appears.
 */
#include "ui/about_window.h"

#include <QTimer>

#include "base/fs.h"
#include "toolkit/resources.h"

namespace brindle::ui {

AboutWindow::AboutWindow(const Session& session, QWidget* parent)
    : Dialog(res::Template(115), parent),
      model_(*this, session.Shared.Language,
             session.ExecutablePath.empty() ? fs::ExecutablePath() : session.ExecutablePath)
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

void AboutWindow::showEvent(QShowEvent* event)
{
    Dialog::showEvent(event);
    if (firstShow_) {
        firstShow_ = false;
        // The zero delay puts the call after the current show event has been handled; firstShow_
        // keeps later shows from raising the window again.
        QTimer::singleShot(0, this, [this] { BringToForeground(); });
    }
}

}  // namespace brindle::ui
