#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

namespace brindle::toolkit {

// An up-down control with a buddy edit. Before each step (buttons, arrow keys, wheel on
// the buddy) the handler sees position and step and may move the position; then the
// step is made, wrapping within the range, and the buddy shows the position.
// A number typed into the buddy is the position, as long as it lies in the range; a
// text that is no number or out of range leaves the position as it was.
class UpDown : public QWidget {
    Q_OBJECT

public:
    explicit UpDown(QWidget* parent = nullptr);

    using DeltaHandler = std::function<void(int& position, int step)>;
    void SetDeltaHandler(DeltaHandler handler) { handler_ = std::move(handler); }
    void SetBuddy(QLineEdit* buddy);
    QLineEdit* Buddy() const { return buddy_; }
    // What a screen reader calls the control and its two arrows: the field's name, and
    // the field's name with the direction.
    void SetAccessibleNames(const QString& field, const QString& up, const QString& down);
    void SetRange(int low, int high);
    int Low() const { return low_; }
    int High() const { return high_; }
    void SetPos(int position);
    int Pos();
    void Step(int step);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TakeBuddyNumber();

    QLineEdit* buddy_ = nullptr;
    QToolButton* up_;
    QToolButton* down_;
    DeltaHandler handler_;
    int low_ = 0;
    int high_ = 100;
    int position_ = 0;
};

}  // namespace brindle::toolkit
