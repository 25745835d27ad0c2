#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/dialog.h"
#include "toolkit/list_box.h"
#include "toolkit/toolkit.h"

namespace brindle::testing {

// A question nobody expected fails its test rather than waiting for an answer; every test
// that expects one answers it through an interceptor of its own and puts this one back.
inline void RefuseQuestions()
{
    toolkit::SetQuestionInterceptor([](const toolkit::MessageRecord& r) {
        ADD_FAILURE() << "unexpected question: " << r.Text.toStdString();
        return false;
    });
}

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

namespace detail {

// Where a helper was called from, for its failure. std::source_location is not in every
// standard library we build with; the builtins are in both compilers.
struct CallSite {
    const char* file;
    int line;
};

inline std::string CurrentTestName()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string();
}

// Polls for the dialog that find returns, at most boundMs; then runs action in its modal
// loop and ends it with result. find returns nullptr while the dialog is not open yet and
// sets gone when waiting no longer makes sense (the expected dialog was destroyed unrun).
// A wait left over from a test that has ended stops quietly.
inline void PollForModal(std::function<QDialog*(bool& gone)> find,
                         std::function<void(QDialog&)> action, int result, int boundMs,
                         std::string missing, CallSite where)
{
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(5);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, started, find = std::move(find), action = std::move(action), result,
                      boundMs, missing = std::move(missing), where, test = CurrentTestName()] {
                         bool gone = false;
                         QDialog* dialog = CurrentTestName() == test ? find(gone) : nullptr;
                         if (CurrentTestName() != test || gone) {
                             timer->stop();
                             timer->deleteLater();
                             return;
                         }
                         if (!dialog) {
                             if (started->elapsed() <= boundMs)
                                 return;
                             timer->stop();
                             timer->deleteLater();
                             ADD_FAILURE_AT(where.file, where.line)
                                 << missing << " did not open within " << boundMs
                                 << " ms, so the action armed here never ran";
                             return;
                         }
                         // Stopped first: the action may run a modal loop of its own.
                         timer->stop();
                         timer->deleteLater();
                         QPointer<QDialog> open(dialog);
                         action(*open);
                         if (open)
                             open->done(result);
                     });
    timer->start();
}

}  // namespace detail

// Runs action in the modal loop of the next dialog that opens (one other than the modal
// dialog running now), then ends that dialog with result. The action sees the dialog and
// the window under it as they are then. When none opens within boundMs the test fails
// at the caller, instead of hanging in a modal loop nobody ends.
inline void WhenNextModalOpens(std::function<void(QDialog&)> action, int result = QDialog::Rejected,
                               int boundMs = 15000, const char* file = __builtin_FILE(),
                               int line = __builtin_LINE())
{
    QPointer<QWidget> before(QApplication::activeModalWidget());
    detail::PollForModal(
        [before](bool&) -> QDialog* {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == before.data())
                return nullptr;
            return qobject_cast<QDialog*>(modal);
        },
        std::move(action), result, boundMs, "a modal dialog", detail::CallSite{file, line});
}

// The same for one dialog created but not run yet. When it is destroyed without having
// run (a window may decide not to run the child it made), the wait ends quietly.
inline void WhenModalOpens(QDialog& dialog, std::function<void(QDialog&)> action,
                           int result = QDialog::Rejected, int boundMs = 15000,
                           const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    QPointer<QDialog> expected(&dialog);
    detail::PollForModal(
        [expected](bool& gone) -> QDialog* {
            if (!expected) {
                gone = true;
                return nullptr;
            }
            return QApplication::activeModalWidget() == expected.data() ? expected.data() : nullptr;
        },
        std::move(action), result, boundMs,
        std::string("the dialog ") + expected->metaObject()->className(),
        detail::CallSite{file, line});
}

// Picks one entry of a list as a click does: current and selected alone.
inline void Pick(toolkit::ListBox& list, int row)
{
    list.selectionModel()->setCurrentIndex(list.model()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect);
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
