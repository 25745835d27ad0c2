#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;

namespace brindle::toolkit {

// An up-down control with a buddy edit. Before each step (buttons, arrow keys, wheel on
// the buddy) the handler sees position and step and may move the position; then the
// step is made, wrapping within the range, and the buddy shows the position.
class UpDown : public QWidget {
    Q_OBJECT

public:
    explicit UpDown(QWidget* parent = nullptr);

    using DeltaHandler = std::function<void(int& position, int step)>;
    void SetDeltaHandler(DeltaHandler handler) { handler_ = std::move(handler); }
    void SetBuddy(QLineEdit* buddy);
    void SetRange(int low, int high);
    void SetPos(int position);
    int Pos() const { return position_; }
    void Step(int step);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* buddy_ = nullptr;
    DeltaHandler handler_;
    int low_ = 0;
    int high_ = 100;
    int position_ = 0;
};

}  // namespace brindle::toolkit
