#include "windows/same_file_window_model.h"

#include "base/fs.h"
#include "base/interface_texts.h"
#include "browse/same_file_search.h"

namespace brindle::windows {

SameFileWindowModel::SameFileWindowModel(SameFileWindowControls& window, ChildWindows& children,
                                         Session& session, const TicRecord& source)
    : window_(window), children_(children), shared_(session.Shared), source_(source)
{
}

void SameFileWindowModel::Start() { SetUp(); }

bool SameFileWindowModel::Command(int id)
{
    switch (id) {
        case SameFileId::Ok: Ok(); return true;
        case SameFileId::Cancel: window_.EndModal(Outcome::Cancel); return true;
        case SameFileId::Delete: Delete(); return true;
        case SameFileId::List: Open(); return true;
        default: return false;
    }
}

void SameFileWindowModel::SetUp()
{
    record_ = source_;
    window_.SetItemText(SameFileId::TicsInListLabel, Text(shared_, TextId::TicsInList));
    window_.SetItemText(SameFileId::SizeLabel, Text(shared_, TextId::Size));
    window_.SetItemText(SameFileId::FileTimeLabel, Text(shared_, TextId::Time));
    window_.SetItemText(SameFileId::Delete, Text(shared_, TextId::Delete));

    const BusyScope busy(window_);
    const SameFileSubject subject = SameFileSubjectOf(record_, Texts(shared_));
    window_.SetTitle(subject.Title);
    window_.SetItemText(SameFileId::Size, subject.Size);
    window_.SetItemText(SameFileId::FileTime, subject.FileTime);

    ListControl& list = window_.TicList();
    list.ResetContent();
    if (subject.SearchName)
        list.AddStrings(FindSameFileTics(shared_.Directory.Fd(), *subject.SearchName));
    list.SetCurSel(0);
    window_.SetItemInt(SameFileId::Count, list.Count());
}

void SameFileWindowModel::Ok() { window_.EndModal(Outcome::Ok); }

void SameFileWindowModel::Open()
{
    ListControl& list = window_.TicList();
    if (list.SelCount() != 1)
        return;
    children_.RunTicWindow(window_, list.Text(list.CurSel()));
    window_.ShowMaximized();
}

void SameFileWindowModel::Delete()
{
    ListControl& list = window_.TicList();
    const std::vector<int> selected = list.SelItems();
    if (selected.empty())
        return;
    // A tic that could not be deleted (write-protected, a directory) keeps its entry and
    // its place in the count; one already gone counts as deleted.
    std::vector<int> deleted;
    for (int row : selected) {
        const std::string name = list.Text(row);
        const int dirFd = shared_.Directory.Fd();
        if (fs::DeleteFile(dirFd, name, shared_.OwnDeletions) || !fs::Exists(dirFd, name)) {
            deleted.push_back(row);
            window_.SetItemInt(SameFileId::Count, window_.ItemInt(SameFileId::Count) - 1);
        }
    }
    list.DeleteRows(deleted);
    ++shared_.PendingRefresh;
}

}  // namespace brindle::windows
