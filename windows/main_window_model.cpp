#include "windows/main_window_model.h"

#include <cstdio>
#include <cstdlib>
#include <time.h>

#include "base/fs.h"
#include "base/interface_texts.h"
#include "base/text.h"
#include "browse/listing_prefetch.h"

namespace brindle::windows {
namespace {

struct LanguageItem {
    const char* Text;
    std::int32_t Language;
};

// In the box's letter order, as a sorted drop-down list holds them.
constexpr LanguageItem kLanguageItems[] = {{"English", 0}, {"Russian", 1}};

// With BRINDLE_START_TRACE set, one line on standard error when the list is first
// filled, at the monotonic clock's time: a benchmark sets it beside the window's first
// map to show that the window came up with its list.
void TraceFirstFill(int rows, int tics)
{
    if (std::getenv("BRINDLE_START_TRACE") == nullptr)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "brindle: list filled: %d rows, %d tics, at %.3f ms\n", rows, tics,
                 static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6);
    std::fflush(stderr);
}

}  // namespace

std::vector<std::string> MainWindowModel::LanguageItems()
{
    std::vector<std::string> texts;
    for (const LanguageItem& item : kLanguageItems)
        texts.emplace_back(item.Text);
    return texts;
}

MainWindowModel::MainWindowModel(MainWindowControls& window, ChildWindows& children,
                                 Session& session)
    : window_(window),
      children_(children),
      session_(session),
      shared_(session.Shared),
      browser_(session.Shared)
{
}

void MainWindowModel::Start()
{
    Creation();
    Refresh();
}

bool MainWindowModel::Command(int id)
{
    switch (id) {
        case MainId::Show: Show(); return true;
        case MainId::List: OpenEntry(window_.MainList().CurSel()); return true;
        case MainId::Settings: Settings(); return true;
        case MainId::Delete: Delete(); return true;
        case MainId::Update: Update(); return true;
        case MainId::About: About(); return true;
        case MainId::Exit: Exit(); return true;
        case MainId::Cancel: window_.EndModal(Outcome::Cancel); return true;
        default: return false;
    }
}

void MainWindowModel::PickLanguage(int index)
{
    const bool known = index >= 0 && index < static_cast<int>(std::size(kLanguageItems));
    language_ = known ? kLanguageItems[index].Language : 0;
    ApplyLanguage();
}

void MainWindowModel::Creation()
{
    firstInit_ = true;
    // Without a files path no tic can show its file: ask for one before anything else.
    if (!shared_.FilesPath)
        children_.RunSettingsWindow(window_);
}

bool MainWindowModel::Refresh()
{
    ListControl& list = window_.MainList();
    if (firstInit_) {
        window_.SetWindowIcon();
        window_.BringToForeground();
        firstInit_ = false;
        indicatorShowsYes_ = false;
        window_.SetProgress(MainId::Progress, 100);
        window_.SetItemText(MainId::Indicator, Text(shared_, TextId::No));
        window_.StartIndicatorTimer(kIndicatorPeriodMs);
        // The item that names the texts in use, which the stored language chose.
        const std::string_view name = Text(shared_, TextId::LanguageName);
        int picked = -1;
        for (std::size_t i = 0; i < std::size(kLanguageItems) && picked < 0; ++i) {
            const std::string_view item = kLanguageItems[i].Text;
            if (item.size() >= name.size() && EqualsFoldingAscii(item.substr(0, name.size()), name))
                picked = static_cast<int>(i);
        }
        window_.SetLanguageItems(LanguageItems(), picked);
        PickLanguage(picked);
    }
    const BusyScope busy(window_);
    // At the root this shows "//", as the Windows form shows two backslashes there.
    const std::string cwd = shared_.Directory.Path().value_or("");
    window_.SetItemText(MainId::CurrentDirectory, cwd + "/", TextKind::FileName);

    // Cleared before listing, so that a change reported meanwhile keeps it raised.
    const std::int32_t pending = shared_.PendingRefresh.exchange(0);
    if (pending != 0 && !filled_)
        ShowListingBeginning(pending);
    // The listing begun at start-up ends here in any case, before anything lists again.
    std::optional<DirectoryListing> early =
        session_.StartupListing.Take(pending, shared_.FilterSettings);
    int readError = 0;
    if (pending != 0) {
        list.ResetContent();
        if (early) {
            browser_.TicCount = early->TicCount;
            browser_.ListedAt = early->ListedAt;
            readError = early->ReadError;
            AppendRoots(early->Entries);
            list.AddStrings(std::move(early->Entries));
        } else {
            list.AddStrings(browser_.ListDirectory());
            readError = browser_.ReadError;
        }
        ticCount_ = browser_.TicCount;
        window_.SetItemInt(MainId::TicCount, ticCount_);
        if (!filled_) {
            filled_ = true;
            TraceFirstFill(list.Count(), ticCount_);
        }
    }
    if (!rememberedSelection_.empty()) {
        // The entry with exactly that name first: another may differ only in letter case.
        int row = list.FindStringSameBytes(rememberedSelection_);
        if (row < 0)
            row = list.FindStringExact(rememberedSelection_);
        list.SetCurSel(row);
    } else
        list.SetCurSel(0);
    window_.SetItemText(MainId::FilesPath, shared_.FilesPath.value_or(""), TextKind::FileName);
    // A reading that failed part way lists fewer names than the directory holds: said,
    // not passed off as the whole directory.
    if (readError != 0)
        window_.ShowMessage(Text(shared_, TextId::CannotReadDirectory), MessageIcon::Warning);
    return true;
}

void MainWindowModel::ShowListingBeginning(std::int32_t pending)
{
    const std::size_t rows = window_.RowsShownAtMost();
    if (rows == 0 || !rememberedSelection_.empty() || !session_.StartupListing.Running())
        return;
    std::optional<EarlyListing> early =
        session_.StartupListing.TakeEarly(pending, shared_.FilterSettings);
    // A beginning shorter than the list as shown would show the list's end wrong.
    if (!early || early->Entries.size() < rows)
        return;
    ListControl& list = window_.MainList();
    list.ResetContent();
    list.AddStrings(std::move(early->Entries));
    window_.SetItemInt(MainId::TicCount, early->TicCount);
    list.SetCurSel(0);
    window_.SetItemText(MainId::FilesPath, shared_.FilesPath.value_or(""), TextKind::FileName);
    window_.DrawNow();
}

void MainWindowModel::Show()
{
    ListControl& list = window_.MainList();
    if (list.SelCount() != 1)
        return;
    OpenEntry(list.CurSel());
}

void MainWindowModel::OpenEntry(int row)
{
    ListControl& list = window_.MainList();
    if (row < 0 || row >= list.Count())
        return;
    const std::string text = list.Text(row);
    switch (ActivateEntry(shared_, text)) {
        case Activation::DirectoryEntered: Refresh(); break;
        case Activation::OpenTic:
            rememberedSelection_ = text;
            children_.RunTicWindow(window_, text);
            Refresh();
            break;
        case Activation::Nothing: break;
    }
}

void MainWindowModel::About()
{
    ListControl& list = window_.MainList();
    rememberedSelection_ = list.Text(list.CurSel());
    children_.RunAboutWindow(window_);
    Refresh();
}

void MainWindowModel::Check()
{
    // As About: the current entry is current again afterwards, in the list rebuilt if the
    // check deleted anything.
    ListControl& list = window_.MainList();
    rememberedSelection_ = list.Text(list.CurSel());
    children_.RunCheckWindow(window_);
    Refresh();
}

void MainWindowModel::Settings()
{
    if (children_.RunSettingsWindow(window_) != Outcome::Cancel)
        Refresh();
}

void MainWindowModel::Delete()
{
    ListControl& list = window_.MainList();
    if (list.SelCount() == 0)
        return;
    const std::vector<int> rows = list.SelItems();
    std::vector<std::string> selected;
    selected.reserve(rows.size());
    for (int row : rows)
        selected.push_back(list.Text(row));
    const std::vector<std::size_t> removed = browser_.DeleteSelectedTics(selected);
    if (!removed.empty()) {
        ticCount_ -= static_cast<int>(removed.size());
        window_.SetItemInt(MainId::TicCount, ticCount_);
    }
    // Names that differ only in letter case are different files: the entries go at their
    // own positions. The first selected position stays current, which after the deletion
    // is the entry that followed the first deleted one; nothing is selected, so that a
    // second press deletes nothing.
    std::vector<int> gone;
    gone.reserve(removed.size());
    for (std::size_t i : removed)
        gone.push_back(rows[i]);
    list.MoveCurrent(rows.front());
    list.DeleteRows(gone);
    // PendingRefresh is left alone: what it holds now is somebody else's change, which the
    // list does not show yet (the watcher does not count the program's own deletions).
}

void MainWindowModel::Update()
{
    shared_.PendingRefresh.fetch_add(1);
    Refresh();
}

void MainWindowModel::Exit() { window_.EndModal(Outcome::Ok); }

void MainWindowModel::ApplyLanguage()
{
    shared_.Language = language_;
    SelectTexts(shared_, shared_.Language);
    static constexpr std::pair<int, TextId> kCaptions[] = {
        {MainId::PathLabel, TextId::PathLabel},
        {MainId::FilesPathLabel, TextId::FilesPathLabel},
        {MainId::TicsInListLabel, TextId::TicsInList},
        {MainId::LanguageLabel, TextId::LanguageLabel},
        {MainId::NeedsUpdateLabel, TextId::NeedsUpdate},
        {MainId::Show, TextId::Show},
        {MainId::Settings, TextId::Settings},
        {MainId::Delete, TextId::Delete},
        {MainId::Update, TextId::Update},
        {MainId::Exit, TextId::Exit},
        {MainId::About, TextId::About},
    };
    for (const auto& [id, text] : kCaptions)
        window_.SetItemText(id, Text(shared_, text));
}

void MainWindowModel::Indicator()
{
    const bool pending = shared_.PendingRefresh.load() != 0;
    if (pending == indicatorShowsYes_)
        return;
    window_.SetItemText(MainId::Indicator, Text(shared_, pending ? TextId::Yes : TextId::No));
    indicatorShowsYes_ = pending;
}

}  // namespace brindle::windows
