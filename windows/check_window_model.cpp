#include "windows/check_window_model.h"

#include <algorithm>
#include <ctime>
#include <map>

#include "base/fs.h"
#include "base/interface_texts.h"
#include "browse/browser_list.h"
#include "tic/keyword_line.h"
#include "tic/tic_record.h"

namespace brindle::windows {
namespace {

TextId OutcomeText(CheckOutcome outcome)
{
    switch (outcome) {
        case CheckOutcome::CrcDiffers: return TextId::CrcDiffers;
        case CheckOutcome::SizeDiffers: return TextId::SizeDiffers;
        case CheckOutcome::Unreadable: return TextId::Unreadable;
        case CheckOutcome::FileMissing: return TextId::FileMissing;
        case CheckOutcome::NoFileLine: return TextId::NoFileLine;
        case CheckOutcome::NoCrc: return TextId::NoCrc;
        case CheckOutcome::NoFilesPath: return TextId::NoFilesPath;
        case CheckOutcome::Ok: return TextId::SeveralTics;
    }
    return TextId::SeveralTics;
}

std::string SizeDetails(const TicCheck& check, const TextTable& texts)
{
    if (!check.ExpectedSize)
        return {};
    return Text(texts, TextId::Size) + " " + CutAtLineEnd(*check.ExpectedSize) + "/" +
           (check.RealSize ? std::to_string(*check.RealSize) : std::string("na"));
}

std::string Details(const TicCheck& check, const TextTable& texts)
{
    switch (check.Outcome) {
        case CheckOutcome::CrcDiffers: {
            const auto expected = ParseCrcValue(*check.ExpectedCrc);
            return "Crc " + (expected ? CrcText(*expected) : *check.ExpectedCrc) + "/" +
                   (check.RealCrc ? CrcText(*check.RealCrc) : std::string("na"));
        }
        case CheckOutcome::SizeDiffers:
        case CheckOutcome::NoCrc: return SizeDetails(check, texts);
        case CheckOutcome::Unreadable: return check.Problem.value_or("");
        case CheckOutcome::FileMissing:
            return Text(texts, TextId::Waiting) + AgeText(check.Age, texts);
        default: return {};
    }
}

}  // namespace

std::string AgeText(std::int64_t seconds, const TextTable& texts)
{
    const std::int64_t minutes = seconds / 60, hours = seconds / 3600, days = seconds / 86400;
    if (hours == 0)
        return std::to_string(minutes) + Text(texts, TextId::Minutes);
    if (days == 0)
        return std::to_string(hours) + Text(texts, TextId::Hours);
    return std::to_string(days) + Text(texts, TextId::Days) + " " + std::to_string(hours % 24) +
           Text(texts, TextId::Hours);
}

CheckWindowModel::CheckWindowModel(CheckWindowFront& front, Session& session)
    : front_(front), session_(session), shared_(session.Shared)
{
}

CheckWindowModel::~CheckWindowModel()
{
    if (progress_)
        progress_->Cancel.store(true);
    if (worker_.joinable())
        worker_.join();
}

void CheckWindowModel::Start()
{
    if (Running())
        return;
    progress_ = std::make_unique<CheckProgress>();
    running_ = std::make_unique<CheckResult>();
    workerDone_.store(false);
    rows_.clear();
    rowTic_.clear();
    options_ = CheckOptions{};
    options_.Directory = shared_.Directory.Hold();
    options_.FilesPath = shared_.FilesPath;
    options_.SettingsFile = session_.Settings.Path();
    options_.Now = std::time(nullptr);
    front_.ShowRunning(true);
    front_.ShowRows(rows_, -1);
    front_.ShowProgress(0);
    front_.ShowStatus(Text(shared_, TextId::Checking));
    worker_ = std::thread([this, options = options_] {
        *running_ = CheckTics(options, progress_.get());
        workerDone_.store(true);
    });
}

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
    worker_.join();
    Finished();
}

void CheckWindowModel::Finished()
{
    result_ = std::move(*running_);
    running_.reset();
    front_.ShowRunning(false);
    if (result_.Cancelled) {
        front_.ShowStatus(Text(shared_, TextId::CheckCancelled));
        return;
    }
    if (!result_.Ran) {
        front_.ShowStatus(Text(shared_, result_.Failure == CheckFailure::FilesPath
                                   ? TextId::CannotReadFilesPath
                                   : TextId::CannotReadDirectory));
        return;
    }
    BuildRows();
    front_.ShowRows(rows_, rows_.empty() ? -1 : 0);
    front_.ShowProgress(100);
    front_.ShowStatus(Summary());
}

void CheckWindowModel::Escape()
{
    if (Running())
        progress_->Cancel.store(true);
    else
        front_.CloseWindow();
}

void CheckWindowModel::CloseBox()
{
    if (Running()) {
        progress_->Cancel.store(true);
        WaitForCheck();
    }
    front_.CloseWindow();
}

void CheckWindowModel::BuildRows()
{
    const auto others = [this](std::size_t tic, CheckRow& row) {
        const auto& group = result_.Tics[tic].Group;
        if (!group)
            return;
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
    for (const std::vector<std::size_t>& group : result_.Groups) {
        for (std::size_t i : group) {
            if (result_.Tics[i].Outcome == CheckOutcome::Ok)
                shared.push_back(i);
        }
    }
    std::stable_sort(shared.begin(), shared.end(), [this](std::size_t a, std::size_t b) {
        return CompareFoldingAscii(*result_.Tics[a].FoundName, *result_.Tics[b].FoundName) < 0;
    });

    rows_.clear();
    rowTic_.clear();
    for (const auto* list : {&problems, &shared}) {
        for (std::size_t i : *list) {
            const TicCheck& check = result_.Tics[i];
            CheckRow row;
            row.Label = Text(shared_, OutcomeText(check.Outcome));
            row.Name = check.Tic;
            row.File = check.File;
            row.Details = Details(check, Texts(shared_));
            others(i, row);
            rows_.push_back(std::move(row));
            rowTic_.push_back(i);
        }
    }
    for (const std::string& name : result_.Orphans) {
        CheckRow row;
        row.RowKind = CheckRow::Kind::Orphan;
        row.Label = Text(shared_, TextId::OrphanFile);
        row.Name = name;
        rows_.push_back(std::move(row));
        rowTic_.push_back(0);
    }
}

void CheckWindowModel::ShowChangedRows()
{
    using Key = std::pair<CheckRow::Kind, std::string>;
    const int current = front_.CurrentRow();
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
            for (int r = 0; r < current; ++r)
                next += now.count(before[static_cast<std::size_t>(r)]) ? 1 : 0;
        }
    }
    if (!rows_.empty())
        next = std::clamp(next, 0, static_cast<int>(rows_.size()) - 1);
    else
        next = -1;
    front_.ShowRows(rows_, next);
    front_.ShowStatus(Summary());
}

std::string CheckWindowModel::Summary() const
{
    // Counted as brindle-cli counts them: a sound tic that only shares its file is no
    // problem.
    std::size_t tics = 0, problems = 0, sharing = 0, orphans = 0;
    for (const TicCheck& check : result_.Tics)
        tics += check.Gone ? 0 : 1;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        if (rows_[r].RowKind == CheckRow::Kind::Orphan)
            ++orphans;
        else if (result_.Tics[rowTic_[r]].Outcome == CheckOutcome::Ok)
            ++sharing;
        else
            ++problems;
    }
    std::string text = Text(shared_, TextId::TicsChecked) + std::to_string(tics) + ", " +
                       Text(shared_, TextId::ProblemsFound) + std::to_string(problems) + ", ";
    if (sharing)
        text += Text(shared_, TextId::SharingFile) + std::to_string(sharing) + ", ";
    return text + Text(shared_, TextId::OrphansFound) + std::to_string(orphans);
}

void CheckWindowModel::Open(int row)
{
    if (Running() || row < 0 || static_cast<std::size_t>(row) >= rows_.size() ||
        rows_[static_cast<std::size_t>(row)].RowKind != CheckRow::Kind::Tic)
        return;
    const std::size_t tic = rowTic_[static_cast<std::size_t>(row)];
    front_.OpenTicWindow(result_.Tics[tic].Tic);
    // The TIC window may have deleted the tic or its file: the tic, and every tic for the
    // same file, are checked again, and the orphans with them.
    std::vector<std::size_t> again{tic};
    if (const auto& group = result_.Tics[tic].Group)
        again = result_.Groups[*group];
    options_.Now = std::time(nullptr);
    RecheckTics(options_, result_, again);
    ShowChangedRows();
}

void CheckWindowModel::Delete(const std::vector<int>& rows)
{
    if (Running() || rows.empty())
        return;
    const std::optional<std::string>& filesPath = options_.FilesPath;
    const int dirFd = options_.Directory ? options_.Directory->Fd() : shared_.Directory.Fd();
    for (int r : rows) {
        if (r < 0 || static_cast<std::size_t>(r) >= rows_.size())
            continue;
        const CheckRow& row = rows_[static_cast<std::size_t>(r)];
        if (row.RowKind == CheckRow::Kind::Tic) {
            // As in the same-file window: a tic that stays (write-protected) keeps its row,
            // one already gone counts as deleted.
            if (fs::DeleteFile(dirFd, row.Name, shared_.OwnDeletions) || !fs::Exists(dirFd, row.Name))
                result_.Tics[rowTic_[static_cast<std::size_t>(r)]].Gone = true;
        } else if (filesPath && IsPlainFileName(row.Name)) {
            // Delete File's safety: a plain name inside the files path, never a
            // write-protected file.
            fs::DeleteFile(dirFd, *filesPath + row.Name, shared_.OwnDeletions);
        }
    }
    // The orphans anew: the files deleted leave, a file that only deleted tics announced
    // is one now.
    Regroup(options_, result_);
    ++shared_.PendingRefresh;
    ShowChangedRows();
}

}  // namespace brindle::windows
