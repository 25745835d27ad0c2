/*
 * Runs the check of the tics on a worker thread and turns its result into rows to sort, open,
 * delete or rename. Start launches the worker; Poll or WaitForCheck joins it, and Finished then
 * moves the result over and builds the rows on the caller's thread. rowTic_ ties each row to its
 * entry in the result, so an action works on the entry, has the check redo what may have changed,
 * and rebuilds the rows through ShowChangedRows. Cell, Line and SortKey are three views of one
 * row: a column's text, the whole line and its place in the order.
 */
#include "windows/check_window_model.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <map>
#include <new>

#include "base/fs.h"
#include "base/interface_texts.h"
#include "browse/browser_list.h"
#include "tic/keyword_line.h"
#include "tic/tic_record.h"

namespace brindle::windows {
namespace {

// Ok reads as "several tics" because the sound tics BuildRows picks from the groups are listed for
// sharing their file, not for a fault. The return after the switch covers a value outside the
// enum.
TextId OutcomeText(CheckOutcome outcome)
{
    switch (outcome) {
        case CheckOutcome::CrcDiffers: return TextId::CrcDiffers;
        case CheckOutcome::SizeDiffers: return TextId::SizeDiffers;
        case CheckOutcome::Unreadable: return TextId::Unreadable;
        case CheckOutcome::FileMissing: return TextId::FileMissing;
        case CheckOutcome::Renamed: return TextId::Renamed;
        case CheckOutcome::NoFileLine: return TextId::NoFileLine;
        case CheckOutcome::NoCrc: return TextId::NoCrc;
        case CheckOutcome::NoFilesPath: return TextId::NoFilesPath;
        case CheckOutcome::Ok: return TextId::SeveralTics;
    }
    return TextId::SeveralTics;
}

TextId ReasonText(SetAsideReason reason)
{
    switch (reason) {
        case SetAsideReason::Bad: return TextId::SetAsideBad;
        case SetAsideReason::Sec: return TextId::SetAsideSec;
        case SetAsideReason::Acs: return TextId::SetAsideAcs;
        case SetAsideReason::Ntu: return TextId::SetAsideNtu;
    }
    return TextId::SetAsideBad;
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Stands for a value the check does not know: a file not found, a CRC not computed.
constexpr std::string_view kUnknown = "\x97";

// Gives "expected / real", with the unknown mark in place of a missing expected value; callers
// pass the mark themselves for a missing real one. 1200 in the tic and 1180 on disk read "1200 /
// 1180".
std::string Pair(const std::optional<std::string>& expected, const std::string& real)
{
    return (expected ? *expected : std::string(kUnknown)) + " / " + real;
}

// The Size value as the tic has it, and what the file's size says.
std::string SizeText(const CheckRow& row)
{
    // With neither side known the text is empty rather than two unknown marks, and Line then
    // leaves the size out altogether.
    if (!row.ExpectedSize && !row.RealSize)
        return {};
    return Pair(row.ExpectedSize ? std::optional(CutAtLineEnd(*row.ExpectedSize)) : std::nullopt,
                row.RealSize ? std::to_string(*row.RealSize) : std::string(kUnknown));
}

std::string CrcValueText(const std::string& written)
{
    // A value that parses is written the way CrcText writes the computed one, so the two halves of
    // the pair can be compared by eye. One that does not parse is shown as the tic has it, up to
    // the line end.
    const auto value = ParseCrcValue(written);
    return value ? CrcText(*value) : CutAtLineEnd(written);
}

std::string CrcPairText(const CheckRow& row)
{
    if (!row.ExpectedCrc && !row.RealCrc)
        return {};
    return Pair(row.ExpectedCrc ? std::optional(CrcValueText(*row.ExpectedCrc)) : std::nullopt,
                row.RealCrc ? CrcText(*row.RealCrc) : std::string(kUnknown));
}

// Appends text to the line, to its last piece when that has the same encoding.
void Append(std::vector<CheckCell>& line, std::string text, bool fileName)
{
    if (text.empty())
        return;
    // Neighbours with the same flag are merged, so the pieces of a line alternate between
    // interface text and file names, and each can be decoded in its own way.
    if (!line.empty() && line.back().FileName == fileName)
        line.back().Text += text;
    else
        line.push_back({std::move(text), fileName});
}

}  // namespace

std::string AgeText(std::int64_t seconds, const TextTable& texts)
{
    // Whole units, rounded down, and the largest one that is not zero decides the form. 3599
    // seconds give 59 minutes, 7199 give 1 hour, and 93780 give 26 hours, so 1 day and 26 % 24 = 2
    // hours.
    const std::int64_t minutes = seconds / 60, hours = seconds / 3600, days = seconds / 86400;
    if (hours == 0)
        return std::to_string(minutes) + Text(texts, TextId::Minutes);
    if (days == 0)
        return std::to_string(hours) + Text(texts, TextId::Hours);
    return std::to_string(days) + Text(texts, TextId::Days) + " " + std::to_string(hours % 24) +
           Text(texts, TextId::Hours);
}

bool operator<(const CheckSortKey& a, const CheckSortKey& b)
{
    // A key without a value goes after each one that has a value. When just one of the two is
    // absent, a comes first exactly when b is the absent one.
    if (a.Absent != b.Absent)
        return b.Absent;
    if (a.Number != b.Number)
        return a.Number < b.Number;
    if (const int c = CompareFoldingAscii(a.Text, b.Text); c != 0)
        return c < 0;
    // Names that differ in ASCII case alone tie above; the plain comparison gives them a fixed
    // order, so two keys are equivalent only when their texts are identical.
    return a.Text < b.Text;
}

std::string CheckWindowModel::Header(CheckColumn column, const TextTable& texts)
{
    switch (column) {
        case CheckColumn::Outcome: return Text(texts, TextId::ColumnProblem);
        case CheckColumn::Tic: return Text(texts, TextId::ColumnTic);
        case CheckColumn::File: return Text(texts, TextId::ColumnFile);
        case CheckColumn::Size: return Text(texts, TextId::ColumnSize);
        case CheckColumn::Crc: return Text(texts, TextId::ColumnCrc);
        case CheckColumn::Age: return Text(texts, TextId::ColumnWaiting);
        case CheckColumn::Also: return Text(texts, TextId::ColumnAlso);
        case CheckColumn::Found: return Text(texts, TextId::ColumnFound);
        case CheckColumn::Replaces: return Text(texts, TextId::ColumnReplaces);
    }
    return {};
}

// The flag in the result tells the encodings apart: true for a name as the file system has it,
// false (the default here) for interface text and for values read from inside a tic. That is why
// File has the flag for an orphan and not for a tic.
CheckCell CheckWindowModel::Cell(const CheckRow& row, CheckColumn column, const TextTable& texts)
{
    const bool orphan = row.RowKind == CheckRow::Kind::Orphan;
    switch (column) {
        case CheckColumn::Outcome: {
            if (orphan)
                return {Text(texts, TextId::OrphanFile)};
            // Tested before Outcome, which BuildRows does not set on a set-aside row.
            if (row.Reason)
                return {Text(texts, ReasonText(*row.Reason))};
            std::string text = Text(texts, OutcomeText(row.Outcome));
            if (row.Problem)
                text += " (" + *row.Problem + ")";
            return {std::move(text)};
        }
        case CheckColumn::Tic:
            if (orphan)
                return {};
            return {row.Name, true};
        case CheckColumn::File:
            // An orphan is a file of the files path, named as the file system names it.
            if (orphan)
                return {row.Name, true};
            return {row.File.value_or("")};
        case CheckColumn::Size: return {SizeText(row)};
        case CheckColumn::Crc: return {CrcPairText(row)};
        case CheckColumn::Age: return {row.Age ? AgeText(*row.Age, texts) : std::string()};
        case CheckColumn::Found: return {row.Found.value_or(""), true};
        case CheckColumn::Replaces: return {row.Replaces ? Joined(*row.Replaces) : "", true};
        case CheckColumn::Also: {
            std::string text = Joined(row.Also);
            // The names are capped in BuildRows while AlsoCount is the full number. With 7 other
            // tics and 3 names held, the text ends in ", +4".
            if (row.AlsoCount > row.Also.size())
                text += ", +" + std::to_string(row.AlsoCount - row.Also.size());
            return {std::move(text), true};
        }
    }
    return {};
}

CheckSortKey CheckWindowModel::SortKey(const CheckRow& row, CheckColumn column)
{
    // A missing number becomes an absent key, so such rows sort after those with a number instead
    // of mixing with real zeros.
    const auto number = [](std::optional<std::int64_t> n) {
        return n ? CheckSortKey{false, *n, {}} : CheckSortKey{true, 0, {}};
    };
    switch (column) {
        case CheckColumn::Outcome: {
            // Worst first, as the check orders them; the set-aside tics after the problems,
            // the orphans after every tic.
            const auto ok = static_cast<std::int64_t>(CheckOutcome::Ok) * 2;
            // Doubling leaves an odd rank free on either side of each outcome. If Ok were 8, sound
            // tics would rank 16 and the outcome before them 14, which puts set-aside tics at 15
            // and orphans at 17.
            std::int64_t rank = static_cast<std::int64_t>(row.Outcome) * 2;
            if (row.RowKind == CheckRow::Kind::SetAside)
                rank = ok - 1;
            else if (row.RowKind == CheckRow::Kind::Orphan)
                rank = ok + 1;
            return {false, rank, {}};
        }
        case CheckColumn::Tic:
        case CheckColumn::File:
        case CheckColumn::Found:
        case CheckColumn::Replaces: {
            // Names: the same in every language.
            const CheckCell cell = Cell(row, column, EnglishTexts());
            // An empty cell counts as absent, so rows without a name in this column go to the end
            // rather than to the top.
            return {cell.Text.empty(), 0, cell.Text};
        }
        case CheckColumn::Size: {
            // The real size is the fallback. The size the tic states replaces it when it parses
            // and fits a signed 64-bit number; the limit is tested before the cast, so a huge
            // value cannot turn negative and sort first.
            std::optional<std::int64_t> size = row.RealSize;
            if (const auto expected =
                    row.ExpectedSize ? ParseSizeValue(*row.ExpectedSize) : std::nullopt;
                expected && *expected <= static_cast<std::uint64_t>(INT64_MAX))
                size = static_cast<std::int64_t>(*expected);
            return number(size);
        }
        case CheckColumn::Crc: {
            // As for Size: the tic's value decides when it parses, otherwise the computed one, and
            // with neither the key is absent.
            std::optional<std::int64_t> crc = row.RealCrc;
            if (const auto expected =
                    row.ExpectedCrc ? ParseCrcValue(*row.ExpectedCrc) : std::nullopt)
                crc = *expected;
            return number(crc);
        }
        case CheckColumn::Age: return number(row.Age);
        case CheckColumn::Also:
            if (row.AlsoCount == 0)
                return {true, 0, {}};
            // Rows with equally many other tics are ordered by the first name held.
            return {false, static_cast<std::int64_t>(row.AlsoCount),
                    row.Also.empty() ? std::string() : row.Also.front()};
    }
    return {};
}

std::vector<CheckCell> CheckWindowModel::Line(const CheckRow& row, const TextTable& texts)
{
    // Builds "outcome: name", then the tic's file, the details in brackets, and the found,
    // replaced and sharing names, each part left out when the row lacks it. Labels and names are
    // appended separately because their encodings differ.
    std::vector<CheckCell> line;
    Append(line, Cell(row, CheckColumn::Outcome, texts).Text + ": ", false);
    Append(line, row.Name, true);
    if (row.File)
        Append(line, " \x97 " + *row.File, false);
    std::string details;
    // Skips empty values and puts the comma before each value but the first, so a row with just a
    // Crc reads "(Crc ...)" with no stray separator.
    const auto add = [&details](const std::string& label, const std::string& value) {
        if (!value.empty())
            details += (details.empty() ? "" : ", ") + label + value;
    };
    add(Text(texts, TextId::Size) + " ", SizeText(row));
    add("Crc ", CrcPairText(row));
    if (row.Age)
        add(Text(texts, TextId::Waiting), AgeText(*row.Age, texts));
    if (!details.empty())
        Append(line, "  (" + details + ")", false);
    if (row.Found) {
        Append(line, "  " + Text(texts, TextId::FoundAs), false);
        Append(line, *row.Found, true);
    }
    if (row.Replaces && !row.Replaces->empty()) {
        Append(line, "  " + Text(texts, TextId::Replaces), false);
        Append(line, Joined(*row.Replaces), true);
    }
    if (!row.Also.empty()) {
        Append(line, "  " + Text(texts, TextId::AlsoIn), false);
        Append(line, Cell(row, CheckColumn::Also, texts).Text, true);
    }
    return line;
}

CheckWindowModel::CheckWindowModel(CheckWindowFront& front, Session& session)
    : front_(front), session_(session), shared_(session.Shared)
{
}

CheckWindowModel::~CheckWindowModel()
{
    // The worker writes through this object, so it has to end before the members go, and
    // destroying a std::thread that is still joinable would terminate the program. Cancel is set
    // first so the join need not wait for a full check.
    if (progress_)
        progress_->Cancel.store(true);
    if (worker_.joinable())
        worker_.join();
}

void CheckWindowModel::Start()
{
    if (Running())
        return;
    // The worker uses progress_, running_ and workerDone_, so all three are made or reset before
    // the thread starts. A second Start during a check does nothing; after a check the old thread
    // has been joined, as assigning over a joinable one would terminate.
    progress_ = std::make_unique<CheckProgress>();
    running_ = std::make_unique<CheckResult>();
    workerDone_.store(false);
    rows_.clear();
    rowTic_.clear();
    // Kept after the run too: later rechecks, deletions and renames use these same options. The
    // worker gets a copy of its own.
    options_ = CheckOptionsNow(shared_, session_.Settings.Path());
    front_.ShowRunning(true);
    front_.ShowRows(rows_, -1);
    front_.ShowProgress(0);
    // Remembered now so that Summary names the directory this check was started on, even if the
    // current one changes later.
    checked_ = shared_.Directory.Path().value_or("");
    ShowStatus(Text(shared_, TextId::Checking));
    worker_ = std::thread([this, options = options_] {
        // An exception that leaves a thread's function ends the program through std::terminate, so
        // lack of memory is caught here.
        try {
            *running_ = CheckTics(options, progress_.get());
        } catch (const std::bad_alloc&) {
            // As on every worker: the check's problems are its rows, memory is not one.
            fs::EndForLackOfMemory();
        }
        // Stored last, after the result is in place: once Poll sees true, the worker has nothing
        // left to write and the join there is short.
        workerDone_.store(true);
    });
}

// Returns true while the caller should go on polling. The call that finds the worker done joins
// it, shows the result and returns false; with no check running it returns false at once.
bool CheckWindowModel::Poll()
{
    if (!Running())
        return false;
    front_.ShowProgress(progress_->Percent());
    if (!workerDone_.load())
        return true;
    worker_.join();
    Finished();
    return false;
}

void CheckWindowModel::WaitForCheck()
{
    if (!Running())
        return;
    // Blocks the caller until the worker ends. Finished follows the join, so it reads the result
    // with no other thread touching it.
    worker_.join();
    Finished();
}

void CheckWindowModel::Finished()
{
    // Moves the result out before anything is shown. A cancelled or failed check returns early
    // with just a status text; the table then stays empty, since Start has cleared the rows.
    result_ = std::move(*running_);
    running_.reset();
    front_.ShowRunning(false);
    if (result_.Cancelled) {
        ShowStatus(Text(shared_, TextId::CheckCancelled));
        return;
    }
    if (!result_.Ran) {
        ShowStatus(Text(shared_, result_.Failure == CheckFailure::FilesPath
                                     ? TextId::CannotReadFilesPath
                                     : TextId::CannotReadDirectory));
        return;
    }
    // Comes before the calls below because Summary counts rows_ as well as the result. The first
    // row becomes the current one; -1 stands for none.
    BuildRows();
    front_.ShowRows(rows_, rows_.empty() ? -1 : 0);
    front_.ShowProgress(100);
    front_.ShowStatus(Summary());
}

void CheckWindowModel::Escape()
{
    // Just asks the worker to stop and leaves the window open; a later Poll picks up the end of
    // the check. A second Escape, once nothing runs, closes the window.
    if (Running())
        progress_->Cancel.store(true);
    else
        front_.CloseWindow();
}

void CheckWindowModel::CloseBox()
{
    if (Running()) {
        // Unlike Escape this goes on to close the window, so it asks the worker to stop and then
        // waits for it. Without the cancel the wait could last as long as the whole check.
        progress_->Cancel.store(true);
        WaitForCheck();
    }
    front_.CloseWindow();
}

// Lists problems worst first, then set-aside tics, sound tics that share a file, and orphans.
// rows_ and rowTic_ grow in step: rowTic_[r] indexes Tics for a tic row and SetAside for a
// set-aside row, so the kind of the row has to be tested before the index is used.
void CheckWindowModel::BuildRows()
{
    const auto others = [this](std::size_t tic, CheckRow& row) {
        const auto& group = result_.Tics[tic].Group;
        if (!group)
            return;
        // The group includes the tic itself, hence the minus one: a group of 5 gives 4 others. The
        // loop below skips the tic and stops at kAlsoShown names, while the count stays complete.
        row.AlsoCount = result_.Groups[*group].size() - 1;
        for (std::size_t j : result_.Groups[*group]) {
            if (row.Also.size() == kAlsoShown)
                break;
            if (j != tic)
                row.Also.push_back(result_.Tics[j].Tic);
        }
    };
    std::vector<std::size_t> problems = WorstFirst(result_.Tics), shared;
    // Sound tics that share their file, the tics of one file together.
    for (std::size_t g = 0; g < result_.Groups.size(); ++g) {
        for (std::size_t i : result_.Groups[g]) {
            if (result_.Tics[i].Outcome == CheckOutcome::Ok)
                shared.push_back(i);
        }
    }
    // Tics of one file compare equal and so stay next to each other, in the order of their group.
    // FoundName is read without a test, so a sound tic in a group must have one.
    std::stable_sort(shared.begin(), shared.end(), [this](std::size_t a, std::size_t b) {
        return CompareFoldingAscii(*result_.Tics[a].FoundName, *result_.Tics[b].FoundName) < 0;
    });

    rows_.clear();
    rowTic_.clear();
    const auto setAside = [this] {
        for (std::size_t i = 0; i < result_.SetAside.size(); ++i) {
            const SetAsideTic& entry = result_.SetAside[i];
            // Entries that are gone stay in the vector and are skipped here, so the indices held
            // in rowTic_ keep pointing at the right entry.
            if (entry.Gone)
                continue;
            CheckRow row;
            row.RowKind = CheckRow::Kind::SetAside;
            row.Name = entry.Name;
            row.File = entry.File;
            row.Age = entry.Age;
            row.Reason = entry.Reason;
            rows_.push_back(std::move(row));
            rowTic_.push_back(i);
        }
    };
    for (const auto* list : {&problems, &shared}) {
        // After the problems, before the sound tics that share a file.
        if (list == &shared)
            setAside();
        for (std::size_t i : *list) {
            const TicCheck& check = result_.Tics[i];
            CheckRow row;
            row.Outcome = check.Outcome;
            row.Name = check.Tic;
            row.File = check.File;
            row.ExpectedSize = check.ExpectedSize;
            row.RealSize = check.RealSize;
            row.ExpectedCrc = check.ExpectedCrc;
            row.RealCrc = check.RealCrc;
            // How long a problem has stood, for every tic: a stuck one shows.
            row.Age = check.Age;
            row.Found = check.Found();
            row.Replaces = check.Replaces();
            if (check.Outcome == CheckOutcome::Unreadable)
                row.Problem = check.Problem();
            others(i, row);
            rows_.push_back(std::move(row));
            rowTic_.push_back(i);
        }
    }
    for (const std::string& name : result_.Orphans) {
        CheckRow row;
        row.RowKind = CheckRow::Kind::Orphan;
        row.Name = name;
        rows_.push_back(std::move(row));
        // A filler that keeps the two vectors the same length. An orphan has no entry in Tics, and
        // the callers look at the row's kind before they use the index.
        rowTic_.push_back(0);
    }
}

// Rebuilds the rows after an action and keeps the user's place. Rows are matched by kind and name,
// since their positions may shift; the kind keeps an orphan apart from a tic of the same name.
void CheckWindowModel::ShowChangedRows()
{
    using Key = std::pair<CheckRow::Kind, std::string>;
    const int current = front_.CurrentRow();
    // Copied before BuildRows, which clears rows_.
    std::vector<Key> before;
    before.reserve(rows_.size());
    for (const CheckRow& row : rows_)
        before.emplace_back(row.RowKind, row.Name);
    BuildRows();
    std::map<Key, int> now;
    for (std::size_t r = 0; r < rows_.size(); ++r)
        now.emplace(Key(rows_[r].RowKind, rows_[r].Name), static_cast<int>(r));
    int next = -1;
    if (current >= 0 && static_cast<std::size_t>(current) < before.size()) {
        if (const auto it = now.find(before[static_cast<std::size_t>(current)]); it != now.end()) {
            next = it->second;
        } else {
            // The row that took its place: the first one after it that is still there.
            next = 0;
            // Counts the earlier rows that survived, which is the new index of the first survivor
            // after them. From A, B, C, D with C current, losing A and C leaves B, D; one survivor
            // (B) comes before C, so next is 1, which is D.
            for (int r = 0; r < current; ++r)
                next += now.count(before[static_cast<std::size_t>(r)]) ? 1 : 0;
        }
    }
    // If the last row was current and went, the count equals the new size, and the clamp brings it
    // back to the new last row. It also turns -1, no current row, into the first row when there
    // are rows.
    if (!rows_.empty())
        next = std::clamp(next, 0, static_cast<int>(rows_.size()) - 1);
    else
        next = -1;
    front_.ShowRows(rows_, next);
    front_.ShowStatus(Summary());
}

void CheckWindowModel::ShowStatus(const std::string& textCp1251)
{
    front_.ShowStatus({CheckCell{textCp1251, false}});
}

std::vector<CheckCell> CheckWindowModel::Summary() const
{
    // Counted as brindle-cli counts them: a sound tic that only shares its file is no
    // problem.
    std::size_t tics = 0, problems = 0, sharing = 0, orphans = 0;
    // Counted from the result and not from rows_, because a sound tic that shares no file need not
    // have a row.
    for (const TicCheck& check : result_.Tics)
        tics += check.Gone ? 0 : 1;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        // Orphans and set-aside rows are sorted out by kind first; their rowTic_ value is no index
        // into Tics, so the Outcome test must come after.
        if (rows_[r].RowKind == CheckRow::Kind::Orphan)
            ++orphans;
        else if (rows_[r].RowKind == CheckRow::Kind::SetAside)
            ++problems;
        else if (result_.Tics[rowTic_[r]].Outcome == CheckOutcome::Ok)
            ++sharing;
        else
            ++problems;
    }
    std::string text = Text(shared_, TextId::TicsChecked) + std::to_string(tics) + ", " +
                       Text(shared_, TextId::ProblemsFound) + std::to_string(problems) + ", ";
    if (sharing)
        text += Text(shared_, TextId::SharingFile) + std::to_string(sharing) + ", ";
    text += Text(shared_, TextId::OrphansFound) + std::to_string(orphans) + " (" +
            Text(shared_, TextId::TicsOf);
    // The directory is a piece of its own because it is in the file system's encoding. The root
    // already ends in a slash and gets no second one.
    return {{std::move(text), false},
            {checked_ == "/" ? checked_ : checked_ + "/", true},
            {")", false}};
}

void CheckWindowModel::Open(int row)
{
    // Row numbers come from the front end, so they are checked against rows_ here. An orphan has
    // no tic to open.
    if (Running() || row < 0 || static_cast<std::size_t>(row) >= rows_.size() ||
        rows_[static_cast<std::size_t>(row)].RowKind == CheckRow::Kind::Orphan)
        return;
    if (rows_[static_cast<std::size_t>(row)].RowKind == CheckRow::Kind::SetAside) {
        const std::size_t at = rowTic_[static_cast<std::size_t>(row)];
        front_.OpenTicWindow(result_.SetAside[at].Name);
        // Its Delete Tic or Delete File may have acted: it, and the orphans, anew.
        options_.Now = std::time(nullptr);
        // The set-aside entry is read again first, then Regroup works out groups and orphans from
        // the updated result; in the other order it would still see the old entry.
        RecheckSetAside(options_, result_, at);
        Regroup(options_, result_);
        ShowChangedRows();
        return;
    }
    const std::size_t tic = rowTic_[static_cast<std::size_t>(row)];
    front_.OpenTicWindow(result_.Tics[tic].Tic);
    // The TIC window may have deleted the tic or its file: the tic, and every tic for the
    // same file, are checked again, and the orphans with them.
    std::vector<std::size_t> again{tic};
    // The group replaces the single entry without losing it, as the tic is a member of its own
    // group. A tic in no group is checked again alone.
    if (const auto& group = result_.Tics[tic].Group)
        again.assign(result_.Groups[*group].begin(), result_.Groups[*group].end());
    // Moves the time on from that of the earlier check, so the recheck works from the present
    // moment.
    options_.Now = std::time(nullptr);
    RecheckTics(options_, result_, again);
    ShowChangedRows();
}

void CheckWindowModel::Delete(const std::vector<int>& rows)
{
    if (Running() || rows.empty())
        return;
    if (!options_.Directory)
        return;
    // Orphans are files no tic of this directory announces; tics of another directory that
    // shares the files path may, so their deletion is asked for once, with their count.
    std::size_t orphans = 0;
    // Adds 1 for each row that is in range and an orphan. Rows out of range add 0, as the later
    // loop skips them too.
    for (int r : rows)
        orphans += r >= 0 && static_cast<std::size_t>(r) < rows_.size() &&
                   rows_[static_cast<std::size_t>(r)].RowKind == CheckRow::Kind::Orphan;
    if (orphans > 0) {
        std::string question = Text(shared_, TextId::DeleteOrphansQuestion);
        if (const std::size_t at = question.find("{}"); at != std::string::npos)
            question.replace(at, 2, std::to_string(orphans));
        // A refusal drops the whole request: tics selected together with the orphans stay as well.
        if (!front_.Confirm(question))
            return;
    }
    // Each row takes only the very file it showed, in the directory that was checked (the
    // files path as the check opened it): a file replaced under its name since, written
    // to, or behind a link turned elsewhere stays, and its row is checked again.
    const int dirFd = options_.Directory->Fd();
    // Changed tics are gathered and checked again after the loop. The rows are rebuilt only at the
    // end, so the row reference and the rowTic_ indices stay valid for each pass.
    std::vector<std::size_t> again;
    for (int r : rows) {
        if (r < 0 || static_cast<std::size_t>(r) >= rows_.size())
            continue;
        const CheckRow& row = rows_[static_cast<std::size_t>(r)];
        if (row.RowKind == CheckRow::Kind::Tic) {
            // As in the same-file window: a tic that stays (write-protected) keeps its row,
            // one already gone counts as deleted.
            TicCheck& check = result_.Tics[rowTic_[static_cast<std::size_t>(r)]];
            // Without a record of the file as it was seen, nothing is deleted; the tic counts as
            // changed and is checked again. For any outcome not named below, the entry and its row
            // stay as they were.
            const fs::DeleteOutcome outcome =
                check.Seen ? fs::DeleteSeenFile(dirFd, check.Tic, *check.Seen, shared_.OwnDeletions)
                           : fs::DeleteOutcome::Changed;
            if (outcome == fs::DeleteOutcome::Deleted || outcome == fs::DeleteOutcome::Gone)
                check.Gone = true;
            else if (outcome == fs::DeleteOutcome::Changed)
                again.push_back(rowTic_[static_cast<std::size_t>(r)]);
        } else if (row.RowKind == CheckRow::Kind::SetAside) {
            const std::size_t at = rowTic_[static_cast<std::size_t>(r)];
            SetAsideTic& entry = result_.SetAside[at];
            const fs::DeleteOutcome outcome =
                entry.Seen
                    ? fs::DeleteSeenFile(dirFd, entry.Name, *entry.Seen, shared_.OwnDeletions)
                    : fs::DeleteOutcome::Changed;
            // Handled like a tic above, except that a changed entry is checked again at once,
            // since RecheckTics takes indices into Tics and not into SetAside.
            if (outcome == fs::DeleteOutcome::Deleted || outcome == fs::DeleteOutcome::Gone)
                entry.Gone = true;
            else if (outcome == fs::DeleteOutcome::Changed)
                RecheckSetAside(options_, result_, at);
        } else if (result_.FilesDirectory && IsPlainFileName(row.Name)) {
            // Delete File's safety: a plain name inside the files path, never a
            // write-protected file.
            const auto orphan = std::find(result_.Orphans.begin(), result_.Orphans.end(), row.Name);
            // OrphanSeen runs parallel to Orphans, so the position in one is the index into the
            // other. For a name not found this is the size of the list, and the test against end()
            // below stops its use.
            const std::size_t at = static_cast<std::size_t>(orphan - result_.Orphans.begin());
            if (orphan != result_.Orphans.end() && at < result_.OrphanSeen.size() &&
                result_.OrphanSeen[at] &&
                fs::DeleteSeenFile(result_.FilesDirectory->Fd(), row.Name, *result_.OrphanSeen[at],
                                   shared_.OwnDeletions) == fs::DeleteOutcome::Changed)
                result_.OrphanSeen[at].reset();  // seen anew below, as it is now
        }
    }
    // The orphans anew: the files deleted leave, a file that only deleted tics announced
    // is one now; the tics that were not the ones shown are checked again.
    if (!again.empty()) {
        options_.Now = std::time(nullptr);
        RecheckTics(options_, result_, again);
    } else {
        // With no tic to check again, the groups and orphans still have to follow the deletions
        // made above.
        Regroup(options_, result_);
    }
    ++shared_.PendingRefresh;
    ShowChangedRows();
}

void CheckWindowModel::Rename(const std::vector<int>& rows)
{
    if (Running() || !options_.Directory || !result_.FilesDirectory)
        return;
    // Only the copy that was read, inside the files path as the check opened it, and never
    // over a file that has taken the announced name since: the rows show what is there now.
    std::vector<std::size_t> again;
    for (int r : rows) {
        if (r < 0 || static_cast<std::size_t>(r) >= rows_.size() ||
            rows_[static_cast<std::size_t>(r)].RowKind != CheckRow::Kind::Tic)
            continue;
        const std::size_t tic = rowTic_[static_cast<std::size_t>(r)];
        const TicCheck& check = result_.Tics[tic];
        // Takes just the tics whose file was found under another name, with the found name, its
        // record and the announced name all known; the three are dereferenced in the call below.
        if (check.Outcome != CheckOutcome::Renamed || !check.Found() || !check.FoundSeen() ||
            !check.AnnouncedName())
            continue;
        // The outcome is not looked at here: the tic is checked again either way, and its row then
        // shows whether the rename took place.
        fs::RenameSeenFile(result_.FilesDirectory->Fd(), *check.Found(), *check.FoundSeen(),
                           *check.AnnouncedName());
        again.push_back(tic);
    }
    // Every other tic still waiting for a file may find it under its name now.
    for (std::size_t i = 0; i < result_.Tics.size(); ++i) {
        // This still holds the outcome from before the renames, so a tic renamed above is usually
        // added a second time here.
        const CheckOutcome outcome = result_.Tics[i].Outcome;
        if (!result_.Tics[i].Gone &&
            (outcome == CheckOutcome::FileMissing || outcome == CheckOutcome::Renamed))
            again.push_back(i);
    }
    // std::unique drops just neighbouring repeats, so the indices are sorted first: 5, 2, 5
    // becomes 2, 5, 5 and then 2, 5.
    std::sort(again.begin(), again.end());
    again.erase(std::unique(again.begin(), again.end()), again.end());
    if (again.empty())
        return;
    options_.Now = std::time(nullptr);
    RecheckTics(options_, result_, again);
    ShowChangedRows();
}

// Gives the selected set-aside tics their tic names again. Those renamed leave SetAside by their
// Gone mark and come in as new tics after the loop; the others are read again where they are, so
// their rows show the present state.
void CheckWindowModel::RenameBack(const std::vector<int>& rows)
{
    if (Running() || !options_.Directory)
        return;
    const int dirFd = options_.Directory->Fd();
    bool acted = false;
    std::vector<std::string> back;
    // Set before the loop, because RecheckSetAside uses the options inside it.
    options_.Now = std::time(nullptr);
    for (int r : rows) {
        if (r < 0 || static_cast<std::size_t>(r) >= rows_.size() ||
            rows_[static_cast<std::size_t>(r)].RowKind != CheckRow::Kind::SetAside)
            continue;
        const std::size_t at = rowTic_[static_cast<std::size_t>(r)];
        SetAsideTic& entry = result_.SetAside[at];
        acted = true;
        const std::string name = TicNameOf(entry.Name);
        // Without a record of the file as it was seen no rename is tried; the entry goes straight
        // to the recheck below.
        const fs::RenameOutcome outcome =
            entry.Seen ? fs::RenameSeenFile(dirFd, entry.Name, *entry.Seen, name)
                       : fs::RenameOutcome::Changed;
        if (outcome == fs::RenameOutcome::Renamed) {
            entry.Gone = true;
            back.push_back(name);
        } else {
            RecheckSetAside(options_, result_, at);
        }
    }
    // Nothing in the selection was a set-aside row, so the table and its current row are left
    // alone.
    if (!acted)
        return;
    // Each is a tic of the directory now, checked as the others were.
    for (const std::string& name : back)
        AddTic(options_, result_, name);
    // If no tic came back, the rechecked entries may still have altered the groups and orphans.
    // PendingRefresh is raised only when at least one rename succeeded, once for the whole call.
    if (back.empty())
        Regroup(options_, result_);
    else
        ++shared_.PendingRefresh;
    ShowChangedRows();
}

}  // namespace brindle::windows
