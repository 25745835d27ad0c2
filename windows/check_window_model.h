#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/shared_state.h"
#include "browse/session.h"
#include "browse/tic_check.h"

namespace brindle::windows {

// Control ids of the Check window's template.
namespace CheckId {
inline constexpr int Open = 1;
inline constexpr int Cancel = 2;
inline constexpr int Progress = 1004;
inline constexpr int Delete = 1013;
inline constexpr int List = 1015;
inline constexpr int Rename = 1016;
inline constexpr int RenameBack = 1017;
inline constexpr int Status = 1025;
}  // namespace CheckId

// One entry of the Check window's list: a tic with a problem, a tic a tosser set aside, or
// an orphan file. The fields as the check found them; CheckWindowModel::Cell says how each
// front end shows them.
struct CheckRow {
    enum class Kind { Tic, SetAside, Orphan };
    Kind RowKind = Kind::Tic;
    // A tic's outcome; Ok for a sound tic listed because it shares its file.
    CheckOutcome Outcome = CheckOutcome::Ok;
    std::string Name;                 // file-system bytes: the tic, or the orphan file
    std::optional<std::string> File;  // Windows-1251: the announced file, as the tic names it
    std::optional<std::string> ExpectedSize;  // Windows-1251: the Size value as written
    std::optional<std::int64_t> RealSize;
    std::optional<std::string> ExpectedCrc;  // Windows-1251: the Crc value as written
    std::optional<std::uint32_t> RealCrc;
    std::optional<std::int64_t> Age;       // seconds since the tic was written
    std::optional<SetAsideReason> Reason;  // why a tosser set the tic aside
    // File-system bytes: the renamed copy found for a missing file.
    std::optional<std::string> Found;
    // File-system bytes: the files a Replaces line will take; nullopt without one.
    std::optional<std::vector<std::string>> Replaces;
    std::optional<std::string> Problem;  // why it cannot be read (the system's words)
    // File-system bytes: the first few other tics for the same file, in list order, and
    // how many others there are in all; a row stays short however many share the file.
    std::vector<std::string> Also;
    std::size_t AlsoCount = 0;

    bool operator==(const CheckRow&) const = default;
};

// The columns of the Check window's list, in the order shown.
enum class CheckColumn { Outcome, Tic, File, Size, Crc, Age, Also, Found, Replaces };
inline constexpr int kCheckColumns = 9;

// A piece of text for the interface: Windows-1251, or file-system bytes when FileName.
struct CheckCell {
    std::string Text;
    bool FileName = false;

    bool operator==(const CheckCell&) const = default;
};

// What a column sorts by: the number where the column holds one, else the text with A-Z
// folded; cells with no value after all others.
struct CheckSortKey {
    bool Absent = false;
    std::int64_t Number = 0;
    std::string Text;
};
bool operator<(const CheckSortKey& a, const CheckSortKey& b);

// What the Check window's model asks of the front end that shows it.
class CheckWindowFront {
public:
    virtual ~CheckWindowFront() = default;
    virtual void ShowProgress(int percent) = 0;
    // The status line, in pieces of either encoding to be joined as they are.
    virtual void ShowStatus(const std::vector<CheckCell>& status) = 0;
    // Asks the question (Windows-1251) with Yes and No, No the default; true for Yes.
    virtual bool Confirm(const std::string& questionCp1251) = 0;
    // Shows these rows in place of the ones shown and makes the row current (-1: none)
    // with nothing selected: only the user selects, so a Delete never takes a row nobody
    // chose, the first one of an ended check nor the one after a deletion.
    virtual void ShowRows(const std::vector<CheckRow>& rows, int current) = 0;
    // The row the user has made current, or -1.
    virtual int CurrentRow() const = 0;
    // Whether the check is still running: the front end offers Cancel or Close.
    virtual void ShowRunning(bool running) = 0;
    // Runs the TIC window on the tic, as a modal child; returns when it has closed.
    // Whatever it deleted shows in the rows afterwards: the tic is checked again.
    virtual void OpenTicWindow(const std::string& ticName) = 0;
    virtual void CloseWindow() = 0;
};

// The Check window's state and actions: the check of every tic of the current directory
// against its file on a thread of its own, the problems worst first, then the orphan
// files; opening a tic, and deleting tics and orphan files.
class CheckWindowModel {
public:
    // The session gives the directory, the files path and the settings file (never
    // called an orphan), and takes the raise of PendingRefresh; it outlives the model.
    CheckWindowModel(CheckWindowFront& front, Session& session);
    ~CheckWindowModel();  // cancels a running check and waits for it
    CheckWindowModel(const CheckWindowModel&) = delete;
    CheckWindowModel& operator=(const CheckWindowModel&) = delete;

    // Starts the check; the front end then calls Poll until it returns false.
    void Start();
    // Shows the progress, and the rows once the check has ended. False once it has.
    bool Poll();
    // Waits for the check to end, then polls: for a front end that cannot wait otherwise,
    // and for tests.
    void WaitForCheck();

    // Escape and the Cancel button: cancels a running check, else closes the window.
    void Escape();
    // The close box: cancels a running check and closes the window.
    void CloseBox();
    // Enter, the default button, a double click: opens the tic of that row.
    void Open(int row);
    // Deletes the tics and orphan files of these rows (ascending); the rows of those gone
    // leave the list.
    void Delete(const std::vector<int>& rows);
    // Puts the renamed copies of these rows under the names their tics announce, inside
    // the files path and never over a file; each row is checked again afterwards.
    void Rename(const std::vector<int>& rows);
    // Renames the set-aside tics of these rows back to *.tic, never over a file, for the
    // tosser to take again; each is listed as a tic afterwards.
    void RenameBack(const std::vector<int>& rows);

    bool Running() const { return worker_.joinable(); }
    const std::vector<CheckRow>& Rows() const { return rows_; }
    const CheckResult& Result() const { return result_; }

    // At most this many other tics for the same file are named in a row.
    static constexpr std::size_t kAlsoShown = 3;

    // How every front end shows the rows: the column headers in the current language
    // (Windows-1251) of texts, each cell's text, and what a click on a header sorts by.
    static std::string Header(CheckColumn column, const TextTable& texts);
    static CheckCell Cell(const CheckRow& row, CheckColumn column, const TextTable& texts);
    static CheckSortKey SortKey(const CheckRow& row, CheckColumn column);
    // The whole row on one line, in pieces of either encoding to be joined as they are:
    // for a screen reader, and for a terminal too narrow for every column.
    static std::vector<CheckCell> Line(const CheckRow& row, const TextTable& texts);

private:
    void Finished();
    void BuildRows();
    // Shows the rows made anew, the current one kept where it was (or the row that took
    // its place), and the summary.
    void ShowChangedRows();
    // The counts, and whose tics the files were compared with: an orphan is a file that no
    // tic of the checked directory announces, which another directory's tics may.
    std::vector<CheckCell> Summary() const;
    void ShowStatus(const std::string& textCp1251);

    CheckWindowFront& front_;
    Session& session_;
    SharedState& shared_;
    CheckOptions options_;  // as they stood when the check started
    std::unique_ptr<CheckProgress> progress_;
    std::unique_ptr<CheckResult> running_;  // written by the worker until it has ended
    std::thread worker_;
    std::atomic<bool> workerDone_{false};
    CheckResult result_;
    std::vector<CheckRow> rows_;
    // Per row: the tic's position in result_, or the set-aside tic's (unused for an
    // orphan's row).
    std::vector<std::size_t> rowTic_;
    // The directory whose tics are checked, as it was named when the check began.
    std::string checked_;
};

// The age of a tic as the window shows it: days and hours, or minutes when under an hour.
std::string AgeText(std::int64_t seconds, const TextTable& texts);

}  // namespace brindle::windows
