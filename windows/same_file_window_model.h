#pragma once

#include "base/shared_state.h"
#include "browse/session.h"
#include "tic/tic_record.h"
#include "windows/front_end.h"

namespace brindle::windows {

// Control ids of the same-file window's template.
namespace SameFileId {
inline constexpr int Ok = 1;
// Escape and the close box, as a dialog's Cancel.
inline constexpr int Cancel = 2;
inline constexpr int Size = 1006;
inline constexpr int FileTime = 1007;
inline constexpr int Count = 1008;
inline constexpr int Delete = 1013;
inline constexpr int List = 1015;
inline constexpr int TicsInListLabel = 1079;
inline constexpr int SizeLabel = 1080;
inline constexpr int FileTimeLabel = 1081;
}  // namespace SameFileId

// The same-file window as its model needs it.
class SameFileWindowControls : public virtual WindowControls {
public:
    virtual ListControl& TicList() = 0;
    // After a TIC window opened from here has closed, this window comes back maximised.
    virtual void ShowMaximized() = 0;
};

// Every tic of the current directory that announces the same file as one TIC window
// shows, so that all of them can be looked at and removed together.
class SameFileWindowModel {
public:
    // source is the opening TIC window's record, copied at the set-up; it outlives the
    // window.
    SameFileWindowModel(SameFileWindowControls& window, ChildWindows& children, Session& session,
                        const TicRecord& source);

    // Before the window is first shown: the set-up.
    void Start();
    // A control's action by its id (the list's: an entry activated); false for an id that
    // has none.
    bool Command(int id);

    // Copies the record, sets the texts and title, and lists the matching tics.
    void SetUp();
    void Ok();
    // The one selected entry opened.
    void Open();
    // The list's activation (Enter on it, a double click): the current tic, whatever else
    // is marked.
    void OpenCurrent();
    void Delete();

private:
    SameFileWindowControls& window_;
    ChildWindows& children_;
    SharedState& shared_;
    const TicRecord& source_;
    TicRecord record_;
    // The tics listed, row by row, and each as it was when listed: a Delete takes only
    // that very file.
    std::vector<std::string> tics_;
    std::vector<std::optional<fs::SeenFile>> seen_;
};

}  // namespace brindle::windows
