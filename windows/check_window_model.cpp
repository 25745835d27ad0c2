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

std::string SizeDetails(const TicCheck& check)
{
    if (!check.ExpectedSize)
        return {};
    return Text(TextId::Size) + " " + CutAtLineEnd(*check.ExpectedSize) + "/" +
           (check.RealSize ? std::to_string(*check.RealSize) : std::string("na"));
}

std::string Details(const TicCheck& check)
{
    switch (check.Outcome) {
        case CheckOutcome::CrcDiffers: {
            const auto expected = ParseCrcValue(*check.ExpectedCrc);
            return "Crc " + (expected ? CrcText(*expected) : *check.ExpectedCrc) + "/" +
                   (check.RealCrc ? CrcText(*check.RealCrc) : std::string("na"));
        }
        case CheckOutcome::SizeDiffers:
        case CheckOutcome::NoCrc: return SizeDetails(check);
        case CheckOutcome::Unreadable: return check.Problem.value_or("");
        case CheckOutcome::FileMissing: return Text(TextId::Waiting) + AgeText(check.Age);
        default: return {};
    }
}

}  // namespace

std::string AgeText(std::int64_t seconds)
{
    const std::int64_t minutes = seconds / 60, hours = seconds / 3600, days = seconds / 86400;
    if (hours == 0)
        return std::to_string(minutes) + Text(TextId::Minutes);
    if (days == 0)
        return std::to_string(hours) + Text(TextId::Hours);
    return std::to_string(days) + Text(TextId::Days) + " " + std::to_string(hours % 24) +
           Text(TextId::Hours);
}

CheckWindowModel::CheckWindowModel(CheckWindowFront& front, SharedState& shared,
                                   std::string settingsFile)
    : front_(front), shared_(shared), settingsFile_(std::move(settingsFile))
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
    filesPath_ = shared_.FilesPath;
    progress_ = std::make_unique<CheckProgress>();
    running_ = std::make_unique<CheckResult>();
    workerDone_.store(false);
    rows_.clear();
    rowTic_.clear();
    newOrphans_.clear();
    CheckOptions options;
    options.FilesPath = filesPath_;
    options.SettingsFile = settingsFile_;
    options.Now = std::time(nullptr);
    front_.ShowRunning(true);
    front_.ShowRows(rows_);
    front_.ShowProgress(0);
    front_.ShowStatus(Text(TextId::Checking));
    worker_ = std::thread([this, options] {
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
    removed_.assign(result_.Tics.size(), 0);
    front_.ShowRunning(false);
    if (result_.Cancelled) {
        front_.ShowStatus(Text(TextId::CheckCancelled));
        return;
    }
    if (!result_.Ran) {
        front_.ShowStatus(Text(result_.Failure == CheckFailure::FilesPath
                                   ? TextId::CannotReadFilesPath
                                   : TextId::CannotReadDirectory));
        return;
    }
    BuildRows();
    front_.ShowRows(rows_);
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
    const auto live = [this](std::size_t i) { return !removed_[i]; };
    const auto others = [&](const TicCheck& check) {
        std::vector<std::string> names;
        for (std::size_t j : check.SameFile) {
            if (live(j))
                names.push_back(result_.Tics[j].Tic);
        }
        return names;
    };
    std::vector<std::size_t> problems, shared;
    for (std::size_t i : WorstFirst(result_.Tics)) {
        if (live(i))
            problems.push_back(i);
    }
    for (std::size_t i = 0; i < result_.Tics.size(); ++i) {
        const TicCheck& check = result_.Tics[i];
        if (live(i) && check.Outcome == CheckOutcome::Ok && !others(check).empty())
            shared.push_back(i);
    }
    // The tics of one file together.
    std::stable_sort(shared.begin(), shared.end(), [this](std::size_t a, std::size_t b) {
        return CompareFoldingAscii(*result_.Tics[a].FoundName, *result_.Tics[b].FoundName) < 0;
    });

    rows_.clear();
    rowTic_.clear();
    for (const auto* list : {&problems, &shared}) {
        for (std::size_t i : *list) {
            const TicCheck& check = result_.Tics[i];
            CheckRow row;
            row.Label = Text(OutcomeText(check.Outcome));
            row.Name = check.Tic;
            row.File = check.File;
            row.Details = Details(check);
            row.Also = others(check);
            rows_.push_back(std::move(row));
            rowTic_.push_back(i);
        }
    }
    std::vector<std::string> orphans = result_.Orphans;
    orphans.insert(orphans.end(), newOrphans_.begin(), newOrphans_.end());
    SortNames(orphans);
    for (std::string& name : orphans) {
        CheckRow row;
        row.RowKind = CheckRow::Kind::Orphan;
        row.Label = Text(TextId::OrphanFile);
        row.Name = std::move(name);
        rows_.push_back(std::move(row));
        rowTic_.push_back(0);
    }
}

std::string CheckWindowModel::Summary() const
{
    std::size_t tics = 0, problems = 0, orphans = 0;
    for (std::size_t i = 0; i < result_.Tics.size(); ++i)
        tics += removed_[i] ? 0 : 1;
    for (const CheckRow& row : rows_)
        (row.RowKind == CheckRow::Kind::Tic ? problems : orphans) += 1;
    return Text(TextId::TicsChecked) + std::to_string(tics) + ", " + Text(TextId::ProblemsFound) +
           std::to_string(problems) + ", " + Text(TextId::OrphansFound) + std::to_string(orphans);
}

void CheckWindowModel::Open(int row)
{
    if (Running() || row < 0 || static_cast<std::size_t>(row) >= rows_.size() ||
        rows_[static_cast<std::size_t>(row)].RowKind != CheckRow::Kind::Tic)
        return;
    const std::size_t tic = rowTic_[static_cast<std::size_t>(row)];
    const std::string name = result_.Tics[tic].Tic;
    front_.OpenTicWindow(name);
    // Delete Tic in the TIC window takes the tic away: so does its row here.
    if (!fs::Exists(name)) {
        removed_[tic] = 1;
        BuildRows();
        front_.ShowRows(rows_);
        front_.ShowStatus(Summary());
    }
}

void CheckWindowModel::Delete(const std::vector<int>& rows)
{
    if (Running() || rows.empty())
        return;
    std::vector<std::size_t> deletedTics;
    std::vector<std::string> deletedOrphans;
    for (int r : rows) {
        if (r < 0 || static_cast<std::size_t>(r) >= rows_.size())
            continue;
        const CheckRow& row = rows_[static_cast<std::size_t>(r)];
        if (row.RowKind == CheckRow::Kind::Tic) {
            // As in the same-file window: a tic that stays (write-protected) keeps its row,
            // one already gone counts as deleted.
            if (fs::DeleteFile(row.Name) || !fs::Exists(row.Name))
                deletedTics.push_back(rowTic_[static_cast<std::size_t>(r)]);
        } else if (filesPath_ && IsPlainFileName(row.Name)) {
            // Delete File's safety: a plain name inside the files path, never a
            // write-protected file.
            const std::string path = *filesPath_ + row.Name;
            if (fs::DeleteFile(path) || !fs::Exists(path))
                deletedOrphans.push_back(row.Name);
        }
    }
    for (std::size_t tic : deletedTics)
        removed_[tic] = 1;
    for (const std::string& name : deletedOrphans) {
        std::erase(result_.Orphans, name);
        std::erase(newOrphans_, name);
    }
    // A file that only deleted tics announced is now an orphan.
    for (std::size_t tic : deletedTics) {
        const auto& found = result_.Tics[tic].FoundName;
        if (!found || !filesPath_)
            continue;
        bool announced = false;
        for (std::size_t i = 0; i < result_.Tics.size() && !announced; ++i)
            announced = !removed_[i] && result_.Tics[i].FoundName == found;
        const auto status = fs::Stat(*filesPath_ + *found);
        if (!announced && status && status->IsRegular &&
            std::find(newOrphans_.begin(), newOrphans_.end(), *found) == newOrphans_.end())
            newOrphans_.push_back(*found);
    }
    ++shared_.PendingRefresh;
    BuildRows();
    front_.ShowRows(rows_);
    front_.ShowStatus(Summary());
}

}  // namespace brindle::windows
