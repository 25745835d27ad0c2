/*
 * Ties the settings model to Qt widgets: button clicks, up-down steps and focus leaving a buddy
 * edit go to the model, and the model reads and sets controls by id through the overrides here.
 * The constructor wires the controls before SetUp, so the model starts with each up-down already
 * joined to its edit.
 */
#include "ui/settings_window.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "toolkit/toolkit.h"
#include "toolkit/up_down.h"

namespace brindle::ui {

namespace Id = SettingsId;

SettingsWindow::SettingsWindow(Session& session)
    : Dialog(res::Template(119)), model_(*this, session)
{
    for (const auto& b : windows::kUpDownBuddies) {
        UpDownOf(b.UpDown)->SetBuddy(ControlAs<QLineEdit>(b.Edit));
        // id is copied because the handler outlives the loop; pos is a reference, so the model can
        // change it.
        UpDownOf(b.UpDown)->SetDeltaHandler(
            [this, id = b.UpDown](int& pos, int step) { model_.UpDownStep(id, pos, step); });
        Control(b.Edit)->installEventFilter(this);
    }
    connect(this, &Dialog::ButtonClicked, this, [this](int id) { model_.Clicked(id); });
    model_.SetUp();
}

void SettingsWindow::showEvent(QShowEvent* event)
{
    Dialog::showEvent(event);
    // Qt sends a show event at every show; the flag keeps this to the first.
    if (firstShow_) {
        firstShow_ = false;
        QTimer::singleShot(0, this, [this] { BringToForeground(); });
    }
}

void SettingsWindow::reject() { model_.Cancel(); }

toolkit::UpDown* SettingsWindow::UpDownOf(int id) const { return ControlAs<toolkit::UpDown>(id); }

bool SettingsWindow::IsChecked(int id) const { return ControlAs<QPushButton>(id)->isChecked(); }

void SettingsWindow::SetChecked(int id, bool checked)
{
    ControlAs<QPushButton>(id)->setChecked(checked);
}

void SettingsWindow::AddComboItem(int id, std::string_view text, bool sorted)
{
    toolkit::AddComboItem(ControlAs<QComboBox>(id), text, sorted);
}

void SettingsWindow::SelectComboExact(int id, const std::string* text)
{
    auto* combo = ControlAs<QComboBox>(id);
    // A null text leaves nothing selected: -1 is no item to QComboBox.
    combo->setCurrentIndex(text ? toolkit::FindComboStringExact(combo, *text) : -1);
}

void SettingsWindow::SetUpDownRange(int id, int low, int high) { UpDownOf(id)->SetRange(low, high); }

int SettingsWindow::UpDownPos(int id) { return UpDownOf(id)->Pos(); }

void SettingsWindow::SetFocus(int id) { Control(id)->setFocus(); }

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        // The object name holds the control id.
        if (auto* w = qobject_cast<QWidget*>(watched))
            model_.DateFieldLeft(w->objectName().toInt());
    }
    return Dialog::eventFilter(watched, event);
}

}  // namespace brindle::ui
