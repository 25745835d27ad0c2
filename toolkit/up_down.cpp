/*
 * Keeps an integer in step with the text of a buddy edit. Arrow clicks, and the Up, Down and wheel
 * events filtered from the buddy, all end in Step, which takes in the typed number, lets the
 * handler move it, wraps it and writes it back through SetPos. Typing alone does not update
 * position_; Pos and Step read the text when they need it.
 */
#include "toolkit/up_down.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "toolkit/dialog.h"
#include "windows/front_end.h"

namespace brindle::toolkit {

UpDown::UpDown(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* up = up_ = new QToolButton(this);
    auto* down = down_ = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up, down}) {
        b->setAutoRepeat(true);
        // A click on an arrow leaves the keyboard focus where it was, such as in the edit.
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        layout->addWidget(b);
    }
    connect(up, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void UpDown::SetBuddy(QLineEdit* buddy)
{
    buddy_ = buddy;
    if (buddy_)
        buddy_->installEventFilter(this);
    // Named after the field it steps, which is known from now on.
    if (auto* dialog = qobject_cast<Dialog*>(parentWidget()))
        dialog->RefreshAccessibleNames();
}

void UpDown::SetAccessibleNames(const QString& field, const QString& up, const QString& down)
{
    setAccessibleName(field);
    up_->setAccessibleName(field + QLatin1Char(' ') + up);
    down_->setAccessibleName(field + QLatin1Char(' ') + down);
}

void UpDown::SetRange(int low, int high)
{
    low_ = low;
    high_ = high;
}

void UpDown::SetPos(int position)
{
    position_ = position;
    if (buddy_)
        buddy_->setText(QString::number(position_));
}

void UpDown::TakeBuddyNumber()
{
    if (!buddy_)
        return;
    bool ok = false;
    const int typed = buddy_->text().trimmed().toInt(&ok);
    // The range may be given downwards: with low_ 100 and high_ 0 the bounds become 0 and 100, so
    // a typed 40 counts.
    const int low = low_ < high_ ? low_ : high_;
    const int high = low_ < high_ ? high_ : low_;
    if (ok && typed >= low && typed <= high)
        position_ = typed;
}

int UpDown::Pos()
{
    TakeBuddyNumber();
    return position_;
}

void UpDown::Step(int step)
{
    TakeBuddyNumber();
    // The handler gets a copy by reference; if it moves 7 to 10, the step starts from 10.
    int position = position_;
    if (handler_)
        handler_(position, step);
    SetPos(windows::WrapStep(low_, high_, position, step));
}

bool UpDown::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == buddy_) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                Step(key == Qt::Key_Up ? +1 : -1);
                return true;
            }
        } else if (event->type() == QEvent::Wheel) {
            const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
            // A purely sideways scroll goes on to the edit. Otherwise one event makes one step,
            // whether dy is 120 or 240.
            if (dy != 0) {
                Step(dy > 0 ? +1 : -1);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace brindle::toolkit
