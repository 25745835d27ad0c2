#include "ui/tic_window.h"

#include <QPlainTextEdit>
#include <QTimer>

#include "ui/child_windows.h"

namespace brindle::ui {

TicWindow::TicWindow(std::string ticName, ChildWindows& children)
    : Dialog(res::Template(109)), model_(*this, children, children.Session(), std::move(ticName))
{
    // The template lists the controls by position; Tab visits them in this order.
    const int tabOrder[] = {
        TicId::Ok,        TicId::DeleteFile, TicId::File,        TicId::Size,  TicId::FileTime,
        TicId::TicTime,   TicId::Area,       TicId::Destination, TicId::Ldesc, TicId::FileInfo,
        TicId::DeleteTic, TicId::AreaDesc,   TicId::Desc};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(Control(tabOrder[i - 1]), Control(tabOrder[i]));
    // Read-only, but the text can still be selected and copied from the keyboard too.
    for (int id : {TicId::Desc, TicId::Ldesc}) {
        ControlAs<QPlainTextEdit>(id)->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                                               Qt::TextSelectableByKeyboard);
    }

    connect(this, &Dialog::ButtonClicked, this, [this](int id) { model_.Command(id); });
}

void TicWindow::reject() { model_.Command(TicId::Cancel); }

int TicWindow::exec()
{
    if (!model_.Start())
        return QDialog::Accepted;
    QTimer::singleShot(0, this, [this] { BringToForeground(); });
    return Dialog::exec();
}

}  // namespace brindle::ui
