#include "ui/check_window.h"

#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>

#include "base/interface_texts.h"
#include "base/shared_state.h"
#include "settings/settings_store.h"
#include "toolkit/list_box.h"
#include "toolkit/toolkit.h"
#include "ui/child_windows.h"

namespace brindle::ui {

QString CheckRowText(const windows::CheckRow& row, const SharedState& shared)
{
    QString text =
        toolkit::FromCp1251(row.Label) + QStringLiteral(": ") + toolkit::FromFileName(row.Name);
    if (row.File)
        text += QStringLiteral(" \u2014 ") + toolkit::FromCp1251(*row.File);
    if (!row.Details.empty())
        text += QStringLiteral("  (") + toolkit::FromCp1251(row.Details) + QStringLiteral(")");
    if (!row.Also.empty()) {
        text += QStringLiteral("  ") + toolkit::FromCp1251(Text(shared, TextId::AlsoIn));
        for (std::size_t i = 0; i < row.Also.size(); ++i)
            text += (i ? QStringLiteral(", ") : QString()) + toolkit::FromFileName(row.Also[i]);
        if (row.AlsoCount > row.Also.size())
            text += QStringLiteral(", \u2026 +") + QString::number(row.AlsoCount - row.Also.size());
    }
    return text;
}

CheckWindow::CheckWindow(ChildWindows& children)
    : Dialog(res::Template(125)),
      children_(children),
      model_(*this, children.Session())
{
    List()->SetDisplay(toolkit::ListBox::Display::FileName);
    connect(this, &Dialog::ButtonClicked, this, [this](int id) {
        switch (id) {
            case CheckId::Open: model_.Open(List()->CurSel()); break;
            case CheckId::Delete: model_.Delete(List()->SelItems()); break;
            case CheckId::Cancel: model_.Escape(); break;
            default: break;
        }
    });
    connect(List(), &toolkit::ListBox::DoubleClicked, this,
            [this] { model_.Open(List()->CurSel()); });
    poll_.setInterval(kPollPeriodMs);
    connect(&poll_, &QTimer::timeout, this, [this] {
        if (!model_.Poll())
            poll_.stop();
    });
}

toolkit::ListBox* CheckWindow::List() const { return ControlAs<toolkit::ListBox>(CheckId::List); }

int CheckWindow::exec()
{
    SetUp();
    QTimer::singleShot(0, this, [this] { BringToForeground(); });
    return Dialog::exec();
}

void CheckWindow::SetUp()
{
    SetItemText(CheckId::Open, Text(children_.Session().Shared, TextId::Open));
    SetItemText(CheckId::Delete, Text(children_.Session().Shared, TextId::Delete));
    model_.Start();
    poll_.start();
}

void CheckWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        model_.Escape();
        return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        model_.Delete(List()->SelItems());
        return;
    }
    Dialog::keyPressEvent(event);
}

void CheckWindow::reject() { model_.CloseBox(); }

void CheckWindow::ShowProgress(int percent)
{
    ControlAs<QProgressBar>(CheckId::Progress)->setValue(percent);
    // In the title too, where it shows while the window is minimised.
    if (running_)
        SetTitle(Text(children_.Session().Shared, TextId::CheckTitle) + " " + std::to_string(percent) + "%");
}

void CheckWindow::ShowStatus(const std::string& textCp1251)
{
    SetItemText(CheckId::Status, textCp1251);
}

void CheckWindow::ShowRows(const std::vector<windows::CheckRow>& rows, int current)
{
    toolkit::ListBox* list = List();
    std::vector<std::string> texts;
    texts.reserve(rows.size());
    for (const auto& row : rows)
        texts.push_back(toolkit::ToFileName(CheckRowText(row, children_.Session().Shared)));
    list->ResetContent();
    list->AddStrings(std::move(texts));
    list->MoveCurrent(current);
}

int CheckWindow::CurrentRow() const { return List()->CurSel(); }

void CheckWindow::ShowRunning(bool running)
{
    running_ = running;
    SetTitle(Text(children_.Session().Shared, TextId::CheckTitle));
    SetItemText(CheckId::Cancel, Text(children_.Session().Shared, running ? TextId::Cancel : TextId::Close));
    for (int id : {CheckId::Open, CheckId::Delete})
        Control(id)->setEnabled(!running);
}

void CheckWindow::OpenTicWindow(const std::string& ticName)
{
    auto tic = children_.CreateTicWindow(ticName);
    toolkit::RunModalChild(this, *tic);
}

void CheckWindow::CloseWindow()
{
    poll_.stop();
    Dialog::done(QDialog::Rejected);
}

}  // namespace brindle::ui
