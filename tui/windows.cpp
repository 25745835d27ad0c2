#include "tui/windows.h"

#include <algorithm>
#include <curses.h>

#include "base/fs.h"
#include "base/interface_texts.h"
#include "base/text.h"
#include "settings/settings_store.h"
#include "tui/dialog.h"
#include "tui/text.h"
#include "windows/about_window_model.h"
#include "windows/check_window_model.h"
#include "windows/help_texts.h"
#include "windows/main_window_model.h"
#include "windows/same_file_window_model.h"
#include "windows/settings_window_model.h"
#include "windows/tic_window_model.h"

namespace brindle::tui {
namespace {

namespace MainId = windows::MainId;
namespace TicId = windows::TicId;
namespace SameFileId = windows::SameFileId;
namespace SettingsId = windows::SettingsId;
namespace AboutId = windows::AboutId;

// A drop-down list's items: a sorted one places each in letter order, A-Z folded.
void AddItem(Control& c, std::string_view text, bool sorted)
{
    auto at = c.Items.end();
    if (sorted) {
        at = std::upper_bound(
            c.Items.begin(), c.Items.end(), text,
            [](std::string_view a, const std::string& b) { return CompareFoldingAscii(a, b) < 0; });
    }
    const int index = static_cast<int>(at - c.Items.begin());
    c.Items.insert(at, std::string(text));
    if (c.Selection >= index)
        ++c.Selection;
}

class MainView : public Dialog, public windows::MainWindowControls {
public:
    MainView(ChildWindows& children, Session& session)
        : Dialog(windows::Template(106)), model_(*this, children, session)
    {
        Control* combo = Find(MainId::LanguageBox);
        for (std::string_view item : {"Russian", "English"})
            AddItem(*combo, item, true);
    }

    int DoModal()
    {
        model_.Creation();
        model_.Refresh();
        return RunModal() == Outcome::Ok ? 1 : 2;
    }

    windows::ListControl& MainList() override { return *Find(MainId::List)->List; }
    void SetWindowIcon() override {}
    void SetProgress(int id, int position) override { Find(id)->Progress = position; }
    void StartIndicatorTimer(int periodMs) override
    {
        Screen().AddTimer(periodMs, [this] { model_.Indicator(); });
    }
    void SelectLanguageItem(std::string_view text) override
    {
        Control* combo = Find(MainId::LanguageBox);
        for (std::size_t i = 0; i < combo->Items.size(); ++i) {
            const std::string& item = combo->Items[i];
            if (item.size() >= text.size() &&
                EqualsFoldingAscii(std::string_view(item).substr(0, text.size()), text)) {
                combo->Selection = static_cast<int>(i);
                return;
            }
        }
    }

protected:
    void OnButton(int id) override
    {
        switch (id) {
            case MainId::Show: model_.Show(); break;
            case MainId::Settings: model_.Settings(); break;
            case MainId::Delete: model_.Delete(); break;
            case MainId::Update: model_.Update(); break;
            case MainId::About: model_.About(); break;
            case MainId::Exit: model_.Exit(); break;
            default: break;
        }
    }
    void OnListActivated(int) override { model_.Show(); }
    bool OnKey(const Key& key) override
    {
        // Ctrl+K, as in the GUI: the check of the tics against their files.
        if (key.Kind == KeyKind::Char && !key.Alt && key.Char == L'\x0b') {
            model_.Check();
            return true;
        }
        return false;
    }
    void OnComboChanged(int id) override
    {
        if (id == MainId::LanguageBox)
            model_.ApplyLanguage();
    }

private:
    windows::MainWindowModel model_;
};

class TicView : public Dialog {
public:
    TicView(const std::string& ticName, ChildWindows& children, Session& session)
        : Dialog(windows::Template(109)), model_(*this, children, session, ticName)
    {
        SetTabOrder({TicId::Ok, TicId::DeleteFile, TicId::File, TicId::Size, TicId::FileTime,
                     TicId::TicTime, TicId::Area, TicId::Destination, TicId::Ldesc, TicId::FileInfo,
                     TicId::DeleteTic, TicId::AreaDesc, TicId::Desc});
    }

    Outcome Run()
    {
        if (!model_.SetUp())
            return Outcome::Ok;
        Focus(TicId::Ok);
        return RunModal();
    }

protected:
    void OnButton(int id) override
    {
        switch (id) {
            case TicId::Ok: model_.Ok(); break;
            case TicId::DeleteFile: model_.DeleteFile(); break;
            case TicId::DeleteTic: model_.DeleteTic(); break;
            case TicId::FileInfo: model_.FileInfo(); break;
            default: break;
        }
    }

private:
    windows::TicWindowModel model_;
};

class SameFileView : public Dialog, public windows::SameFileWindowControls {
public:
    SameFileView(const TicRecord& record, ChildWindows& children, Session& session)
        : Dialog(windows::Template(110)), model_(*this, children, session, record)
    {
    }

    Outcome Run()
    {
        model_.SetUp();
        return RunModal();
    }

    windows::ListControl& TicList() override { return *Find(SameFileId::List)->List; }
    // The window takes all the room there is already.
    void ShowMaximized() override {}

protected:
    void OnButton(int id) override
    {
        if (id == SameFileId::Ok)
            model_.Ok();
        else if (id == SameFileId::Delete)
            model_.Delete();
    }
    void OnListActivated(int) override { model_.Open(); }

private:
    windows::SameFileWindowModel model_;
};

class SettingsView : public Dialog, public windows::SettingsWindowControls {
public:
    explicit SettingsView(Session& session)
        : Dialog(windows::Template(119)), model_(*this, session)
    {
        for (const auto& b : windows::kUpDownBuddies)
            SetBuddy(b.UpDown, b.Edit);
        model_.SetUp();
    }

    Outcome Run() { return RunModal(); }

    bool IsChecked(int id) const override { return Find(id)->Checked; }
    void SetChecked(int id, bool checked) override
    {
        Control* c = Find(id);
        if (c->Kind == ControlKind::RadioPush && checked) {
            // One exclusive group: checking one unchecks the others of the run.
            Control* first = c;
            while (first != Find(SettingsId::Ok) && (first - 1)->Kind == ControlKind::RadioPush)
                --first;
            for (Control* r = first; r->Kind == ControlKind::RadioPush; ++r)
                r->Checked = false;
        } else if (c->Kind == ControlKind::RadioPush && !checked) {
            return;  // a checked radio button is unchecked only by checking another
        }
        c->Checked = checked;
    }
    void AddComboItem(int id, std::string_view text, bool sorted) override
    {
        AddItem(*Find(id), text, sorted);
    }
    void SelectComboExact(int id, const std::string* text) override
    {
        Control* c = Find(id);
        c->Selection = -1;
        if (!text)
            return;
        for (std::size_t i = 0; i < c->Items.size(); ++i) {
            if (EqualsFoldingAscii(c->Items[i], *text)) {
                c->Selection = static_cast<int>(i);
                return;
            }
        }
    }
    void SetUpDownRange(int id, int low, int high) override
    {
        Control* c = Find(id);
        c->Low = low;
        c->High = high;
    }
    int UpDownPos(int id) override { return UpDownPosition(id); }
    void SetFocus(int id) override { Focus(id); }

protected:
    void OnButton(int id) override { model_.Clicked(id); }
    void OnCancel() override { model_.Cancel(); }
    void OnFocusLeft(int id) override { model_.DateFieldLeft(id); }
    void OnUpDownStep(int id, int& position, int step) override
    {
        model_.UpDownStep(id, position, step);
    }

private:
    windows::SettingsWindowModel model_;
};

class AboutView : public Dialog {
public:
    explicit AboutView(const Session& session)
        : Dialog(windows::Template(115)),
          model_(*this, session.Shared.Language,
                 session.ExecutablePath.empty() ? fs::ExecutablePath() : session.ExecutablePath)
    {
        model_.SetUp();
        Focus(AboutId::Ok);
    }

    Outcome Run() { return RunModal(); }

protected:
    void OnButton(int id) override
    {
        if (id == AboutId::Ok)
            model_.Ok();
        else if (id == AboutId::Save)
            model_.Save();
    }

private:
    windows::AboutWindowModel model_;
};

namespace CheckId = windows::CheckId;

// One row of the Check window as the list holds it: bytes of the file system's
// encoding, the Windows-1251 parts converted.
std::string CheckRowText(const windows::CheckRow& row, const SharedState& shared)
{
    const auto name = [](std::string_view cp1251) { return ToFileName(FromCp1251(cp1251)); };
    std::string text = name(row.Label) + ": " + row.Name;
    if (row.File)
        text += " \u2014 " + name(*row.File);
    if (!row.Details.empty())
        text += "  (" + name(row.Details) + ")";
    if (!row.Also.empty()) {
        text += "  " + name(Text(shared, TextId::AlsoIn));
        for (std::size_t i = 0; i < row.Also.size(); ++i)
            text += (i ? ", " : "") + row.Also[i];
        if (row.AlsoCount > row.Also.size())
            text += ", \u2026 +" + std::to_string(row.AlsoCount - row.Also.size());
    }
    return text;
}

class CheckView : public Dialog, private windows::CheckWindowFront {
public:
    CheckView(ChildWindows& children, Session& session)
        : Dialog(windows::Template(125)),
          children_(children),
          shared_(session.Shared),
          model_(*this, session)
    {
    }
    ~CheckView() override { StopPolling(); }

    Outcome Run()
    {
        SetItemText(CheckId::Open, Text(shared_, TextId::Open));
        SetItemText(CheckId::Delete, Text(shared_, TextId::Delete));
        model_.Start();
        poll_ = Screen().AddTimer(kPollPeriodMs, [this] {
            if (!model_.Poll())
                StopPolling();
        });
        Focus(CheckId::List);
        return RunModal();
    }

protected:
    void OnButton(int id) override
    {
        switch (id) {
            case CheckId::Open: model_.Open(List().CurSel()); break;
            case CheckId::Delete: model_.Delete(List().SelItems()); break;
            case CheckId::Cancel: model_.Escape(); break;
            default: break;
        }
    }
    void OnListActivated(int) override { model_.Open(List().CurSel()); }
    void OnCancel() override { model_.Escape(); }
    bool OnKey(const Key& key) override
    {
        if (key.Kind == KeyKind::Function && key.Code == KEY_DC && !key.Alt) {
            model_.Delete(List().SelItems());
            return true;
        }
        return false;
    }

private:
    static constexpr int kPollPeriodMs = 50;

    ListBox& List() { return *Find(CheckId::List)->List; }
    void StopPolling()
    {
        if (poll_ != 0)
            Screen().RemoveTimer(poll_);
        poll_ = 0;
    }

    void ShowProgress(int percent) override
    {
        Find(CheckId::Progress)->Progress = percent;
        if (running_)
            SetTitle(Text(shared_, TextId::CheckTitle) + " " + std::to_string(percent) + "%");
    }
    void ShowStatus(const std::string& textCp1251) override
    {
        SetItemText(CheckId::Status, textCp1251);
    }
    void ShowRows(const std::vector<windows::CheckRow>& rows, int current) override
    {
        ListBox& list = List();
        std::vector<std::string> texts;
        texts.reserve(rows.size());
        for (const auto& row : rows)
            texts.push_back(CheckRowText(row, shared_));
        list.ResetContent();
        list.AddStrings(std::move(texts));
        list.MoveCurrent(current);
    }
    int CurrentRow() const override { return Find(CheckId::List)->List->CurSel(); }
    void ShowRunning(bool running) override
    {
        running_ = running;
        SetTitle(Text(shared_, TextId::CheckTitle));
        SetItemText(CheckId::Cancel, Text(shared_, running ? TextId::Cancel : TextId::Close));
    }
    void OpenTicWindow(const std::string& ticName) override
    {
        children_.RunTicWindow(*this, ticName);
    }
    void CloseWindow() override
    {
        StopPolling();
        EndModal(Outcome::Cancel);
    }

    ChildWindows& children_;
    const SharedState& shared_;
    windows::CheckWindowModel model_;
    int poll_ = 0;
    bool running_ = false;
};

class MainWindowHostTui : public MainWindowHost {
public:
    explicit MainWindowHostTui(Session& session) : children_(session), window_(children_, session)
    {
    }
    void RegisterAsMainWindow() override {}
    int RunModal() override { return window_.DoModal(); }

private:
    ChildWindows children_;
    MainView window_;
};

class MainWindowFactoryTui : public MainWindowFactory {
public:
    std::unique_ptr<MainWindowHost> Create(Session& session) override
    {
        return std::make_unique<MainWindowHostTui>(session);
    }
};

}  // namespace

windows::Outcome ChildWindows::RunTicWindow(windows::WindowControls&, const std::string& ticName)
{
    TicView view(ticName, *this, session_);
    return view.Run();
}

windows::Outcome ChildWindows::RunSettingsWindow(windows::WindowControls&)
{
    SettingsView view(session_);
    return view.Run();
}

windows::Outcome ChildWindows::RunAboutWindow(windows::WindowControls&)
{
    AboutView view(session_);
    return view.Run();
}

windows::Outcome ChildWindows::RunCheckWindow(windows::WindowControls&)
{
    CheckView view(*this, session_);
    return view.Run();
}

windows::Outcome ChildWindows::RunSameFileWindow(windows::WindowControls&, const TicRecord& record)
{
    SameFileView view(record, *this, session_);
    return view.Run();
}

std::unique_ptr<MainWindowFactory> MakeMainWindowFactory()
{
    return std::make_unique<MainWindowFactoryTui>();
}

}  // namespace brindle::tui
