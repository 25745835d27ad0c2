#include "ui/tic_window.h"

#include <QPlainTextEdit>
#include <QTimer>

#include "app/interface_texts.h"
#include "app/shared_state.h"
#include "app/toolkit/toolkit.h"
#include "ui/child_windows.h"

namespace brindle::ui {

TicWindow::TicWindow(std::string ticName, ChildWindows& children)
    : Dialog(res::Template(109)), ticName_(std::move(ticName)), children_(children)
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

    connect(this, &Dialog::ButtonClicked, this, [this](int id) {
        switch (id) {
            case TicId::Ok: accept(); break;
            case TicId::DeleteFile: DeleteFile(); break;
            case TicId::DeleteTic: DeleteTic(); break;
            case TicId::FileInfo: FileInfo(); break;
            default: break;
        }
    });
}

int TicWindow::exec()
{
    if (!SetUp())
        return QDialog::Accepted;
    QTimer::singleShot(0, this, [this] { BringToForeground(); });
    return Dialog::exec();
}

bool TicWindow::SetUp()
{
    if (!ParseTic(record_, ticName_)) {
        accept();
        return false;
    }
    const TicTexts texts = TicTextsOf(record_);
    setWindowTitle(QStringLiteral("Tic: ") + toolkit::FromFileName(*texts.TicPath));
    const auto put = [this](int id, const std::optional<std::string>& field) {
        SetItemText(id, field.value_or(""));
    };
    put(TicId::File, texts.File);
    put(TicId::Size, texts.Size);
    put(TicId::FileTime, texts.FileTime);
    put(TicId::TicTime, texts.TicTime);
    put(TicId::Area, texts.Area);
    put(TicId::Destination, texts.Destination);
    put(TicId::AreaDesc, texts.AreaDesc);
    put(TicId::Desc, texts.Desc);
    put(TicId::Ldesc, texts.Ldesc);

    SetItemText(TicId::FileFrame, Text(TextId::FilePrefix));
    SetItemText(TicId::NameLabel, Text(TextId::Name));
    SetItemText(TicId::SizeLabel, Text(TextId::Size));
    SetItemText(TicId::FileTimeLabel, Text(TextId::Time));
    SetItemText(TicId::TicTimeLabel, Text(TextId::Time));
    SetItemText(TicId::FileInfo, Text(TextId::FileInfo));
    SetItemText(TicId::DeleteFile, Text(TextId::DeleteFile));
    SetItemText(TicId::DeleteTic, Text(TextId::DeleteTic));
    return true;
}

void TicWindow::DeleteFile()
{
    // Only the file the lookup found, in the directory it opened: nothing outside the
    // files path, and nothing in a directory put in its place since.
    DeleteAnnouncedFile(record_);
    SetUp();
}

void TicWindow::DeleteTic()
{
    fs::DeleteFile(ticName_);
    ++Shared.PendingRefresh;
    accept();
}

void TicWindow::FileInfo()
{
    auto sameFile = children_.CreateSameFileWindow(record_);
    toolkit::RunModalChild(this, *sameFile);
}

}  // namespace brindle::ui
