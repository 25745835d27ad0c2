/*
 * Fills a window with the fields of one tic and carries out its buttons. Set-up parses the tic
 * into a record that the later actions work on, so it has to succeed before any of them runs.
 * Deleting the announced file, or finding the tic changed, runs the same set-up again, which
 * refreshes both the record and the controls.
 */
#include "windows/tic_window_model.h"

#include "base/interface_texts.h"

namespace brindle::windows {

TicWindowModel::TicWindowModel(WindowControls& window, ChildWindows& children, Session& session,
                               std::string ticName)
    : window_(window), children_(children), shared_(session.Shared), ticName_(std::move(ticName))
{
}

bool TicWindowModel::Start() { return SetUp(); }

// True means that the id has an action, not that the action succeeded: a tic deletion that removes
// nothing still returns true.
bool TicWindowModel::Command(int id)
{
    switch (id) {
        case TicId::Ok: Ok(); return true;
        case TicId::Cancel: window_.EndModal(Outcome::Cancel); return true;
        case TicId::DeleteFile: DeleteFile(); return true;
        case TicId::DeleteTic: DeleteTic(); return true;
        case TicId::FileInfo: FileInfo(); return true;
        default: return false;
    }
}

bool TicWindowModel::SetUp()
{
    // This also covers a repeated set-up: if the tic can no longer be parsed, the open window ends
    // here, so DeleteFile and DeleteTic can ignore the result.
    if (!ParseTic(record_, shared_, ticName_)) {
        window_.EndModal(Outcome::Ok);
        return false;
    }
    const TicTexts texts = TicTextsOf(record_, Texts(shared_));
    window_.SetTitle("Tic: " + *texts.TicPath, TextKind::FileName);
    // An absent field writes an empty text, so a repeated set-up leaves nothing behind from the
    // previous parse.
    const auto put = [this](int id, const std::optional<std::string>& field) {
        window_.SetItemText(id, field.value_or(""));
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

    window_.SetItemText(TicId::FileFrame, Text(shared_, TextId::FilePrefix));
    window_.SetItemText(TicId::NameLabel, Text(shared_, TextId::Name));
    window_.SetItemText(TicId::SizeLabel, Text(shared_, TextId::Size));
    window_.SetItemText(TicId::FileTimeLabel, Text(shared_, TextId::Time));
    window_.SetItemText(TicId::TicTimeLabel, Text(shared_, TextId::Time));
    window_.SetItemText(TicId::FileInfo, Text(shared_, TextId::FileInfo));
    window_.SetItemText(TicId::DeleteFile, Text(shared_, TextId::DeleteFile));
    window_.SetItemText(TicId::DeleteTic, Text(shared_, TextId::DeleteTic));
    return true;
}

void TicWindowModel::Ok() { window_.EndModal(Outcome::Ok); }

void TicWindowModel::DeleteFile()
{
    // Only the file the lookup found, in the directory it opened: nothing outside the
    // files path, and nothing in a directory put in its place since.
    DeleteAnnouncedFile(record_, shared_);
    SetUp();
}

// Without a TicSeen there is nothing to compare against, so the outcome counts as Changed and no
// deletion is tried.
void TicWindowModel::DeleteTic()
{
    // Only the tic shown: one rewritten or replaced under its name since is shown again,
    // as it is now, and nothing is deleted.
    const fs::DeleteOutcome outcome =
        record_.TicSeen ? fs::DeleteSeenFile(shared_.Directory.Fd(), ticName_, *record_.TicSeen,
                                             shared_.OwnDeletions)
                        : fs::DeleteOutcome::Changed;
    // Counted before the outcome is looked at, so a Changed tic asks for a refresh too.
    ++shared_.PendingRefresh;
    // Only Changed goes back to set-up; every other outcome ends the window as OK does.
    if (outcome == fs::DeleteOutcome::Changed) {
        SetUp();
        return;
    }
    window_.EndModal(Outcome::Ok);
}

void TicWindowModel::FileInfo() { children_.RunSameFileWindow(window_, record_); }

}  // namespace brindle::windows
