/*
 * Lists the tics that announce the same file as a given record, and opens or deletes them. The
 * set-up runs the search and fills two parallel vectors, names and recorded file states, whose
 * indexes are also the list's row numbers. Opening and deleting go from row to name through them,
 * so vectors and list must change together. A deletion either removes its rows in place or runs
 * the whole set-up again.
 */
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
        case SameFileId::List: OpenCurrent(); return true;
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

    const int dirFd = shared_.Directory.Fd();
    tics_.clear();
    seen_.clear();
    // Without a name to search for, the list stays empty and the count shows 0.
    if (subject.SearchName)
        tics_ = FindSameFileTics(dirFd, *subject.SearchName);
    // One state for each name, in the same order, since Delete uses one index for both.
    for (const std::string& name : tics_)
        seen_.push_back(fs::SeeFile(dirFd, name));
    ListControl& list = window_.TicList();
    list.ResetContent();
    list.AddStrings(tics_);
    list.SetCurSel(0);
    window_.SetItemInt(SameFileId::Count, static_cast<int>(tics_.size()));
}

void SameFileWindowModel::Ok() { window_.EndModal(Outcome::Ok); }

void SameFileWindowModel::Open()
{
    ListControl& list = window_.TicList();
    if (list.SelCount() != 1)
        return;
    OpenCurrent();
}

void SameFileWindowModel::OpenCurrent()
{
    const int row = window_.TicList().CurSel();
    if (row < 0 || static_cast<std::size_t>(row) >= tics_.size())
        return;
    children_.RunTicWindow(window_, tics_[static_cast<std::size_t>(row)]);
    window_.ShowMaximized();
}

void SameFileWindowModel::Delete()
{
    ListControl& list = window_.TicList();
    const std::vector<int> selected = list.SelItems();
    if (selected.empty())
        return;
    // A tic that could not be deleted (write-protected, a directory) keeps its entry and
    // its place in the count; one already gone counts as deleted. One that is no longer
    // the file listed (replaced or rewritten under its name) is not deleted, and the list
    // is made again to show what is there now.
    const int dirFd = shared_.Directory.Fd();
    std::vector<int> deleted;
    bool changed = false;
    for (int row : selected) {
        if (row < 0 || static_cast<std::size_t>(row) >= tics_.size())
            continue;
        const auto r = static_cast<std::size_t>(row);
        // A name with no recorded state counts as gone: its row is dropped and no deletion is
        // tried.
        const fs::DeleteOutcome outcome =
            seen_[r] ? fs::DeleteSeenFile(dirFd, tics_[r], *seen_[r], shared_.OwnDeletions)
                     : fs::DeleteOutcome::Gone;
        if (outcome == fs::DeleteOutcome::Deleted || outcome == fs::DeleteOutcome::Gone)
            deleted.push_back(row);
        changed = changed || outcome == fs::DeleteOutcome::Changed;
    }
    // Makes the main window list the directory again at its next Refresh.
    ++shared_.PendingRefresh;
    // The set-up renumbers the rows, so the positions gathered in deleted no longer apply and must
    // not be used after it.
    if (changed) {
        SetUp();
        return;
    }
    // Erased from the back, so that the positions still to come stay valid; this relies on
    // ascending rows. With rows 1 and 3, erasing 1 first would move the other entry to 2.
    for (auto it = deleted.rbegin(); it != deleted.rend(); ++it) {
        tics_.erase(tics_.begin() + *it);
        seen_.erase(seen_.begin() + *it);
    }
    list.DeleteRows(deleted);
    window_.SetItemInt(SameFileId::Count, static_cast<int>(tics_.size()));
}

}  // namespace brindle::windows
