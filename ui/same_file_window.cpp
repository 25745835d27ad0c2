/*
 * Connects the same-file dialog to its model: buttons, list double-clicks and reject() all arrive
 * as Command() calls with a control id.
 */
#include "ui/same_file_window.h"

#include <QTimer>

#include "toolkit/list_box.h"
#include "ui/child_windows.h"

namespace brindle::ui {

SameFileWindow::SameFileWindow(const TicRecord& source, ChildWindows& children)
    : Dialog(res::Template(110)), model_(*this, children, children.Session(), source)
{
    connect(this, &Dialog::ButtonClicked, this, [this](int id) { model_.Command(id); });
    connect(List(), &toolkit::ListBox::DoubleClicked, this,
            [this] { model_.Command(SameFileId::List); });
}

void SameFileWindow::reject() { model_.Command(SameFileId::Cancel); }

toolkit::ListBox* SameFileWindow::List() const
{
    return ControlAs<toolkit::ListBox>(SameFileId::List);
}

windows::ListControl& SameFileWindow::TicList() { return *List(); }

int SameFileWindow::exec()
{
    // Started before the modal loop; the queued foreground call waits until Dialog::exec() turns
    // that loop.
    model_.Start();
    QTimer::singleShot(0, this, [this] { BringToForeground(); });
    return Dialog::exec();
}

}  // namespace brindle::ui
