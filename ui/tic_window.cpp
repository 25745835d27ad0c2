#include "ui/tic_window.h"

#include <QPlainTextEdit>
#include <QTimer>

#include "app/fs.h"
#include "app/interface_texts.h"
#include "app/shared_state.h"
#include "app/toolkit/toolkit.h"
#include "tic/keyword_line.h"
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
    setWindowTitle(QStringLiteral("Tic: ") + toolkit::FromFileName(*record_.TicPath));
    const auto put = [this](int id, const std::optional<std::string>& field) {
        SetItemText(id, field.value_or(""));
    };
    put(TicId::File, record_.File);
    put(TicId::Size, record_.Size);
    put(TicId::FileTime, record_.FileTime);
    put(TicId::TicTime, record_.TicTime);
    put(TicId::Area, record_.Area);
    put(TicId::Destination, record_.Destination);
    put(TicId::AreaDesc, record_.AreaDesc);
    put(TicId::Desc, record_.Desc);
    put(TicId::Ldesc, record_.Ldesc);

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
    const std::string& notFound = Text(TextId::NotFoundMarker);
    const bool marked =
        record_.File && record_.File->size() >= notFound.size() &&
        EqualsFoldingAscii(std::string_view(*record_.File).substr(0, notFound.size()), notFound);
    // Only the file the lookup found, and only inside the files path: the name is checked
    // here again, at the deletion, so that nothing outside it can ever be removed.
    if (record_.File && !marked && Shared.FilesPath && record_.AnnouncedName &&
        IsPlainFileName(*record_.AnnouncedName))
        fs::DeleteFile(*Shared.FilesPath + *record_.AnnouncedName);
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
