#include "ui/main_window.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QShortcut>

#include "app/fs.h"
#include "app/interface_texts.h"
#include "app/shared_state.h"
#include "app/toolkit/list_box.h"
#include "app/toolkit/toolkit.h"
#include "res/resources.h"
#include "tic/keyword_line.h"

namespace brindle::ui {

MainWindow::MainWindow(std::unique_ptr<ChildWindows> children)
    : Dialog(res::Template(106)), children_(std::move(children)), icon_(res::Icon104())
{
    auto* combo = ControlAs<QComboBox>(MainId::LanguageBox);
    for (std::string_view item : {"Russian", "English"})
        toolkit::AddComboItem(combo, item, true);
    connect(combo, &QComboBox::activated, this, [this] { ApplyLanguage(); });

    connect(this, &Dialog::ButtonClicked, this, [this](int id) {
        switch (id) {
            case MainId::Show: Show(); break;
            case MainId::Settings: Settings(); break;
            case MainId::Delete: Delete(); break;
            case MainId::Update: Update(); break;
            case MainId::About: About(); break;
            case MainId::Exit: done(QDialog::Accepted); break;
            default: break;
        }
    });
    connect(List(), &toolkit::ListBox::DoubleClicked, this, [this] { Show(); });
    auto* check = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    connect(check, &QShortcut::activated, this, [this] { Check(); });
    indicatorTimer_.setInterval(kIndicatorPeriodMs);
    connect(&indicatorTimer_, &QTimer::timeout, this, [this] { Indicator(); });
}

toolkit::ListBox* MainWindow::List() const { return ControlAs<toolkit::ListBox>(MainId::List); }

int MainWindow::DoModal()
{
    Creation();
    Refresh();
    return exec();
}

void MainWindow::Creation()
{
    firstInit_ = true;
    // Without a files path no tic can show its file: ask for one before anything else.
    if (!Shared.FilesPath) {
        auto settings = children_->CreateSettingsWindow();
        toolkit::RunModalChild(this, *settings);
    }
}

bool MainWindow::Refresh()
{
    toolkit::ListBox* list = List();
    if (firstInit_) {
        setWindowIcon(icon_);
        QTimer::singleShot(0, this, [this] { BringToForeground(); });
        firstInit_ = false;
        indicatorShowsYes_ = false;
        ControlAs<QProgressBar>(MainId::Progress)->setValue(100);
        SetItemText(MainId::Indicator, Text(TextId::No));
        indicatorTimer_.start();
        toolkit::SelectComboString(ControlAs<QComboBox>(MainId::LanguageBox),
                                   Text(TextId::LanguageName));
        ApplyLanguage();
    }
    toolkit::WaitCursor wait;
    // At the root this shows "//", as the Windows form shows two backslashes there.
    const std::string cwd = fs::CurrentDirectory().value_or("");
    toolkit::SetElidedPath(ControlAs<QLabel>(MainId::CurrentDirectory),
                           toolkit::FromFileName(cwd + "/"));

    if (Shared.PendingRefresh.load() != 0) {
        list->ResetContent();
        // Cleared before listing, so that a change reported meanwhile keeps it raised.
        Shared.PendingRefresh.store(0);
        list->AddStrings(browser_.ListDirectory());
        SetItemInt(MainId::TicCount, browser_.TicCount);
    }
    if (!rememberedSelection_.empty()) {
        // The entry with exactly that name first: another may differ only in letter case.
        int row = list->FindStringSameBytes(rememberedSelection_);
        if (row < 0)
            row = list->FindStringExact(rememberedSelection_);
        list->SetCurSel(row);
    } else
        list->SetCurSel(0);
    toolkit::SetElidedPath(ControlAs<QLabel>(MainId::FilesPath),
                           Shared.FilesPath ? toolkit::FromFileName(*Shared.FilesPath) : QString());
    return true;
}

void MainWindow::Show()
{
    toolkit::ListBox* list = List();
    if (list->SelCount() != 1)
        return;
    const std::string text = list->Text(list->CurSel());
    switch (ActivateEntry(text)) {
        case Activation::DirectoryEntered: Refresh(); break;
        case Activation::OpenTic: {
            rememberedSelection_ = text;
            auto tic = children_->CreateTicWindow(text);
            toolkit::RunModalChild(this, *tic);
            Refresh();
            break;
        }
        case Activation::Nothing: break;
    }
}

void MainWindow::About()
{
    toolkit::ListBox* list = List();
    rememberedSelection_ = list->Text(list->CurSel());
    auto about = children_->CreateAboutWindow();
    toolkit::RunModalChild(this, *about);
    Refresh();
}

void MainWindow::Check()
{
    // As About: the current entry is current again afterwards, in the list rebuilt if the
    // check deleted anything.
    toolkit::ListBox* list = List();
    rememberedSelection_ = list->Text(list->CurSel());
    auto check = children_->CreateCheckWindow();
    toolkit::RunModalChild(this, *check);
    Refresh();
}

void MainWindow::Settings()
{
    auto settings = children_->CreateSettingsWindow();
    if (toolkit::RunModalChild(this, *settings) != QDialog::Rejected)
        Refresh();
}

void MainWindow::Delete()
{
    toolkit::ListBox* list = List();
    if (list->SelCount() == 0)
        return;
    const std::vector<int> rows = list->SelItems();
    std::vector<std::string> selected;
    selected.reserve(rows.size());
    for (int row : rows)
        selected.push_back(list->Text(row));
    const std::vector<std::size_t> removed = browser_.DeleteSelectedTics(selected);
    if (!removed.empty())
        SetItemInt(MainId::TicCount, ItemInt(MainId::TicCount) - static_cast<int>(removed.size()));
    // Names that differ only in letter case are different files: the entries go at their
    // own positions. The first selected position stays current, which after the deletion
    // is the entry that followed the first deleted one.
    std::vector<int> gone;
    gone.reserve(removed.size());
    for (std::size_t i : removed)
        gone.push_back(rows[i]);
    list->SetCurSel(rows.front());
    list->DeleteRows(gone);
    Shared.PendingRefresh.store(0);
}

void MainWindow::Update()
{
    Shared.PendingRefresh.fetch_add(1);
    Refresh();
}

void MainWindow::ApplyLanguage()
{
    const std::string picked = ItemText(MainId::LanguageBox);
    const bool russian =
        picked.size() >= 7 && EqualsFoldingAscii(std::string_view(picked).substr(0, 7), "Russian");
    Shared.Language = russian ? 1 : 0;
    SelectTexts(Shared.Language);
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
        SetItemText(id, Text(text));
}

void MainWindow::Indicator()
{
    const bool pending = Shared.PendingRefresh.load() != 0;
    if (pending == indicatorShowsYes_)
        return;
    SetItemText(MainId::Indicator, Text(pending ? TextId::Yes : TextId::No));
    indicatorShowsYes_ = pending;
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    // The same text in both languages, as the system menu item it stands in for.
    QAction* about = menu.addAction(QStringLiteral("&About"));
    QAction* check = menu.addAction(toolkit::FromCp1251(Text(TextId::CheckMenuItem)));
    check->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    QAction* picked = menu.exec(event->globalPos());
    if (picked == about)
        About();
    else if (picked == check)
        Check();
}

}  // namespace brindle::ui
