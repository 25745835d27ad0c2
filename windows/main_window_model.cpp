#include "windows/main_window_model.h"

#include "base/fs.h"
#include "base/interface_texts.h"
#include "base/text.h"
#include "browse/listing_prefetch.h"

namespace brindle::windows {

MainWindowModel::MainWindowModel(MainWindowControls& window, ChildWindows& children,
                                 Session& session)
    : window_(window),
      children_(children),
      session_(session),
      shared_(session.Shared),
      browser_(session.Shared)
{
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
        window_.SelectLanguageItem(Text(shared_, TextId::LanguageName));
        ApplyLanguage();
    }
    const BusyScope busy(window_);
    // At the root this shows "//", as the Windows form shows two backslashes there.
    const std::string cwd = shared_.Directory.Path().value_or("");
    window_.SetItemText(MainId::CurrentDirectory, cwd + "/", TextKind::FileName);

    // Cleared before listing, so that a change reported meanwhile keeps it raised.
    const std::int32_t pending = shared_.PendingRefresh.exchange(0);
    // The listing begun at start-up ends here in any case, before anything lists again.
    std::optional<DirectoryListing> early = session_.StartupListing.Take(pending, shared_.FilterSettings);
    if (pending != 0) {
        list.ResetContent();
        if (early) {
            browser_.TicCount = early->TicCount;
            AppendRoots(early->Entries);
            list.AddStrings(std::move(early->Entries));
        } else
            list.AddStrings(browser_.ListDirectory());
        window_.SetItemInt(MainId::TicCount, browser_.TicCount);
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
    return true;
}

void MainWindowModel::Show()
{
    ListControl& list = window_.MainList();
    if (list.SelCount() != 1)
        return;
    const std::string text = list.Text(list.CurSel());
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
    if (!removed.empty())
        window_.SetItemInt(MainId::TicCount,
                           window_.ItemInt(MainId::TicCount) - static_cast<int>(removed.size()));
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
    const std::string picked = window_.ItemText(MainId::LanguageBox);
    const bool russian =
        picked.size() >= 7 && EqualsFoldingAscii(std::string_view(picked).substr(0, 7), "Russian");
    shared_.Language = russian ? 1 : 0;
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
