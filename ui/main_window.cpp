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

MainWindow::MainWindow(std::unique_ptr<ChildWindows> children)
    : Dialog(res::Template(106)),
      children_(std::move(children)),
      icon_(res::Icon104()),
      model_(*this, *children_, children_->Session())
{
    auto* combo = ControlAs<QComboBox>(MainId::LanguageBox);
    for (std::string_view item : {"Russian", "English"})
        toolkit::AddComboItem(combo, item, true);
    connect(combo, &QComboBox::activated, this, [this] { model_.ApplyLanguage(); });

    connect(this, &Dialog::ButtonClicked, this, [this](int id) {
        switch (id) {
            case MainId::Show: model_.Show(); break;
            case MainId::Settings: model_.Settings(); break;
            case MainId::Delete: model_.Delete(); break;
            case MainId::Update: model_.Update(); break;
            case MainId::About: model_.About(); break;
            case MainId::Exit: model_.Exit(); break;
            default: break;
        }
    });
    connect(List(), &toolkit::ListBox::DoubleClicked, this, [this] { model_.Show(); });
    auto* check = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    connect(check, &QShortcut::activated, this, [this] { model_.Check(); });
    connect(&indicatorTimer_, &QTimer::timeout, this, [this] { model_.Indicator(); });
}

toolkit::ListBox* MainWindow::List() const { return ControlAs<toolkit::ListBox>(MainId::List); }

windows::ListControl& MainWindow::MainList() { return *ControlAs<toolkit::ListBox>(MainId::List); }

int MainWindow::DoModal()
{
    model_.Creation();
    model_.Refresh();
    return exec();
}

void MainWindow::SetWindowIcon() { setWindowIcon(icon_); }

void MainWindow::SetProgress(int id, int position)
{
    ControlAs<QProgressBar>(id)->setValue(position);
}

void MainWindow::StartIndicatorTimer(int periodMs)
{
    indicatorTimer_.setInterval(periodMs);
    indicatorTimer_.start();
}

void MainWindow::SelectLanguageItem(std::string_view text)
{
    toolkit::SelectComboString(ControlAs<QComboBox>(MainId::LanguageBox), text);
}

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
    QAction* check = menu.addAction(toolkit::FromCp1251(Text(children_->Session().Shared, TextId::CheckMenuItem)));
    check->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    QAction* picked = menu.exec(event->globalPos());
    if (picked == about)
        model_.About();
    else if (picked == check)
        model_.Check();
}

}  // namespace brindle::ui
