#pragma once

#include "app/toolkit/dialog.h"
#include "tic/tic_record.h"

namespace brindle::toolkit {
class ListBox;
}

namespace brindle::ui {

class ChildWindows;

// Control ids of the same-file window's template.
namespace SameFileId {
inline constexpr int Ok = 1;
inline constexpr int Size = 1006;
inline constexpr int FileTime = 1007;
inline constexpr int Count = 1008;
inline constexpr int Delete = 1013;
inline constexpr int List = 1015;
inline constexpr int TicsInListLabel = 1079;
inline constexpr int SizeLabel = 1080;
inline constexpr int FileTimeLabel = 1081;
}  // namespace SameFileId

// Every tic of the current directory that announces the same file as one TIC window
// shows, so that all of them can be looked at and removed together.
class SameFileWindow : public toolkit::Dialog {
    Q_OBJECT

public:
    // source is the opening TIC window's record, copied at the set-up; children makes
    // the TIC windows that Open runs. Both outlive this window.
    SameFileWindow(const TicRecord& source, ChildWindows& children);

    int exec() override;

    // Copies the record, sets the texts and title, and lists the matching tics.
    void SetUp();
    void Open();
    void Delete();

    toolkit::ListBox* List() const;

private:
    const TicRecord& source_;
    ChildWindows& children_;
    TicRecord record_;
};

}  // namespace brindle::ui
