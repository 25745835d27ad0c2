#include "ui/same_file_window.h"

#include <QTimer>

#include "app/fs.h"
#include "app/interface_texts.h"
#include "app/shared_state.h"
#include "app/toolkit/list_box.h"
#include "app/toolkit/toolkit.h"
#include "browse/same_file_search.h"
#include "ui/child_windows.h"

namespace brindle::ui {

SameFileWindow::SameFileWindow(const TicRecord& source, ChildWindows& children)
    : Dialog(res::Template(110)), source_(source), children_(children)
{
    connect(this, &Dialog::ButtonClicked, this, [this](int id) {
        switch (id) {
            case SameFileId::Ok: accept(); break;
            case SameFileId::Delete: Delete(); break;
            default: break;
        }
    });
    connect(List(), &toolkit::ListBox::DoubleClicked, this, [this] { Open(); });
}

toolkit::ListBox* SameFileWindow::List() const
{
    return ControlAs<toolkit::ListBox>(SameFileId::List);
}

int SameFileWindow::exec()
{
    SetUp();
    QTimer::singleShot(0, this, [this] { BringToForeground(); });
    return Dialog::exec();
}

void SameFileWindow::SetUp()
{
    record_ = source_;
    SetItemText(SameFileId::TicsInListLabel, Text(TextId::TicsInList));
    SetItemText(SameFileId::SizeLabel, Text(TextId::Size));
    SetItemText(SameFileId::FileTimeLabel, Text(TextId::Time));
    SetItemText(SameFileId::Delete, Text(TextId::Delete));

    const toolkit::WaitCursor wait;
    const SameFileSubject subject = SameFileSubjectOf(record_);
    SetTitle(subject.Title);
    SetItemText(SameFileId::Size, subject.Size);
    SetItemText(SameFileId::FileTime, subject.FileTime);

    toolkit::ListBox* list = List();
    list->ResetContent();
    if (subject.SearchName)
        list->AddStrings(FindSameFileTics(*subject.SearchName));
    list->SetCurSel(0);
    SetItemInt(SameFileId::Count, list->Count());
}

void SameFileWindow::Open()
{
    toolkit::ListBox* list = List();
    if (list->SelCount() != 1)
        return;
    auto tic = children_.CreateTicWindow(list->Text(list->CurSel()));
    toolkit::RunModalChild(this, *tic);
    showMaximized();
}

void SameFileWindow::Delete()
{
    toolkit::ListBox* list = List();
    const std::vector<int> selected = list->SelItems();
    if (selected.empty())
        return;
    // A tic that could not be deleted (write-protected, a directory) keeps its entry and
    // its place in the count; one already gone counts as deleted.
    std::vector<int> deleted;
    for (int row : selected) {
        const std::string name = list->Text(row);
        if (fs::DeleteFile(name) || !fs::Exists(name)) {
            deleted.push_back(row);
            SetItemInt(SameFileId::Count, ItemInt(SameFileId::Count) - 1);
        }
    }
    list->DeleteRows(deleted);
    ++Shared.PendingRefresh;
}

}  // namespace brindle::ui
