#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <vector>

#include "app/toolkit/dialog.h"

namespace brindle::testing {

// Processes events until the condition holds or a generous bound runs out.
inline bool WaitUntil(const std::function<bool()>& condition, int boundMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > boundMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs action in the modal loop of the next dialog that opens, then ends that dialog
// with result. The action sees the dialog and the window under it as they are then.
inline void WhenNextModalOpens(std::function<void(QDialog&)> action, int result = QDialog::Rejected)
{
    QTimer::singleShot(0, [action = std::move(action), result] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        action(*dialog);
        dialog->done(result);
    });
}

// The ids of the controls that Tab visits, starting at first.
inline std::vector<int> TabOrder(const toolkit::Dialog& dialog, int first)
{
    std::vector<int> ids;
    QWidget* start = dialog.Control(first);
    QWidget* w = start;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty())
            ids.push_back(w->objectName().toInt());
        w = w->nextInFocusChain();
    } while (w && w != start && ids.size() < 100);
    return ids;
}

}  // namespace brindle::testing
