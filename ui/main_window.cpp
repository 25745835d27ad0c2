/*
 * Connects the main window's controls to its model and carries out what the model asks to have
 * shown. Most events become Command() calls with a control id; the language box, the check
 * shortcut and the timer have model methods of their own. DoModal() starts the model before
 * entering the modal loop.
 */
#include "ui/main_window.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QIcon>
#include <QMenu>
#include <QProgressBar>
#include <QShortcut>

#include "base/interface_texts.h"
#include "base/shared_state.h"
#include "toolkit/list_box.h"
#include "toolkit/toolkit.h"
#include "toolkit/resources.h"

namespace brindle::ui {

// The model takes references to the children and their session, so children_ must stay declared
// before model_: it is then built first and destroyed last.
MainWindow::MainWindow(std::unique_ptr<ChildWindows> children)
    : Dialog(res::Template(106)),
      children_(std::move(children)),
      icon_(res::Icon104()),
      model_(*this, *children_, children_->Session())
{
    // activated fires for the user's choice only, so SetLanguageItems() setting the index does not
    // come back as a pick.
    connect(ControlAs<QComboBox>(MainId::LanguageBox), &QComboBox::activated, this,
            [this](int index) { model_.PickLanguage(index); });
    connect(this, &Dialog::ButtonClicked, this, [this](int id) { model_.Command(id); });
    connect(List(), &toolkit::ListBox::DoubleClicked, this,
            [this] { model_.Command(MainId::List); });
    auto* check = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    connect(check, &QShortcut::activated, this, [this] { model_.Check(); });
    connect(&indicatorTimer_, &QTimer::timeout, this, [this] { model_.Indicator(); });
}

toolkit::ListBox* MainWindow::List() const { return ControlAs<toolkit::ListBox>(MainId::List); }

windows::ListControl& MainWindow::MainList() { return *ControlAs<toolkit::ListBox>(MainId::List); }

int MainWindow::DoModal()
{
    model_.Start();
    return exec();
}

void MainWindow::SetWindowIcon() { setWindowIcon(icon_); }

void MainWindow::SetProgress(int id, int position)
{
    ControlAs<QProgressBar>(id)->setValue(position);
}

void MainWindow::StartIndicatorTimer(int periodMs)
{
    // A repeated call restarts the same timer with the new period.
    indicatorTimer_.setInterval(periodMs);
    indicatorTimer_.start();
}

void MainWindow::SetLanguageItems(const std::vector<std::string>& items, int current)
{
    auto* combo = ControlAs<QComboBox>(MainId::LanguageBox);
    combo->clear();
    for (const std::string& item : items)
        toolkit::AddComboItem(combo, item, false);
    combo->setCurrentIndex(current);
}

// Does not close by itself: the model receives the same command as from the Cancel button.
void MainWindow::reject() { model_.Command(MainId::Cancel); }

void MainWindow::BringToForeground()
{
    // Once the window is up: the first refresh runs before the modal run shows it.
    QTimer::singleShot(0, this, [this] { Dialog::BringToForeground(); });
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    // The same text in both languages, as the system menu item it stands in for.
    QAction* about = menu.addAction(QStringLiteral("&About"));
    QAction* check = menu.addAction(
        toolkit::FromCp1251(Text(children_->Session().Shared, TextId::CheckMenuItem)));
    // This action lives only as long as the menu; otherwise the constructor's QShortcut serves the
    // key.
    check->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    // Blocks until the menu closes and returns null if it was dismissed, which matches neither
    // action.
    QAction* picked = menu.exec(event->globalPos());
    if (picked == about)
        model_.Command(MainId::About);
    else if (picked == check)
        model_.Check();
}

}  // namespace brindle::ui
