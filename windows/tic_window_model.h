#pragma once

#include <string>

#include "base/shared_state.h"
#include "browse/session.h"
#include "tic/tic_record.h"
#include "windows/front_end.h"

namespace brindle::windows {

// Control ids of the TIC window's template.
namespace TicId {
inline constexpr int Ok = 1;
// Escape and the close box, as a dialog's Cancel.
inline constexpr int Cancel = 2;
inline constexpr int DeleteFile = 7;
inline constexpr int File = 1006;
inline constexpr int Size = 1007;
inline constexpr int FileTime = 1008;
inline constexpr int TicTime = 1009;
inline constexpr int Area = 1010;
inline constexpr int Destination = 1011;
inline constexpr int Ldesc = 1012;
inline constexpr int FileInfo = 1013;
inline constexpr int DeleteTic = 1014;
inline constexpr int AreaDesc = 1026;
inline constexpr int Desc = 1027;
inline constexpr int FileFrame = 1079;
inline constexpr int NameLabel = 1080;
inline constexpr int SizeLabel = 1081;
inline constexpr int FileTimeLabel = 1082;
inline constexpr int TicTimeLabel = 1083;
}  // namespace TicId

// One tic field by field, with the size and time of the file it announces; deletes the
// tic or that file, and opens the list of every tic for the same file.
class TicWindowModel {
public:
    TicWindowModel(WindowControls& window, ChildWindows& children, Session& session,
                   std::string ticName);

    // Before the window is first shown: the set-up. False when the tic no longer exists:
    // the window has then ended as with OK, and is not to be shown.
    bool Start();
    // A control's action by its id; false for an id that has none.
    bool Command(int id);

    // Parses the tic and fills every control; false as for Start.
    bool SetUp();
    void Ok();
    void DeleteFile();
    void DeleteTic();
    void FileInfo();

    const TicRecord& Record() const { return record_; }

private:
    WindowControls& window_;
    ChildWindows& children_;
    SharedState& shared_;
    std::string ticName_;
    TicRecord record_;
};

}  // namespace brindle::windows
