/*
 * Runs the program's windows in the terminal. Each view is a Dialog built from a numbered template
 * that passes buttons and keys to its model and carries out what the model asks of the screen. The
 * factory makes a host, the host runs the main view, and further windows open through
 * ChildWindows, which builds a view, runs it modally and hands back its outcome. A model's Start
 * or SetUp comes before RunModal, so the controls are filled before keys are handled. Periodic
 * work hangs on the shared Screen's timers, which run while it waits for keys.
 */
#include "tui/windows.h"

#include <algorithm>
#include <array>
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
    // Unsorted items go to the end. With upper_bound, an item equal to one already there lands
    // after it, so equal items keep the order they were added in.
    auto at = c.Items.end();
    if (sorted) {
        at = std::upper_bound(
            c.Items.begin(), c.Items.end(), text,
            [](std::string_view a, const std::string& b) { return CompareFoldingAscii(a, b) < 0; });
    }
    // Taken before the insert, which invalidates the iterator.
    const int index = static_cast<int>(at - c.Items.begin());
    c.Items.insert(at, std::string(text));
    // Keeps the same item selected when the new one lands at or before it: with "a", "c" and
    // Selection 1, adding "b" at index 1 moves Selection to 2. A Selection of -1, nothing
    // selected, stays as it is.
    if (c.Selection >= index)
        ++c.Selection;
}

// The view is both the window and the set of controls its model drives: keys and buttons go to
// model_ as commands, and the model's requests come back through the MainWindowControls overrides.
class MainView : public Dialog, public windows::MainWindowControls {
public:
    MainView(ChildWindows& children, Session& session)
        : Dialog(windows::Template(106)), model_(*this, children, session)
    {
        SetKeys(session.Shared, TextId::KeysMain);
        SetDeleteButton(MainId::Delete);
    }

    // Turns the outcome into the number MainWindowHost::RunModal returns: 1 for Ok, 2 for any
    // other end.
    int DoModal()
    {
        model_.Start();
        return RunModal() == Outcome::Ok ? 1 : 2;
    }

    windows::ListControl& MainList() override { return *Find(MainId::List)->List; }
    void SetWindowIcon() override {}
    void SetProgress(int id, int position) override { Find(id)->Progress = position; }
    void StartIndicatorTimer(int periodMs) override
    {
        // The callback runs from ReadKey, between keys, so Indicator is not called from a signal.
        // It holds this view by pointer, which ties the timer to the view's lifetime.
        Screen().AddTimer(periodMs, [this] { model_.Indicator(); });
    }
    void SetLanguageItems(const std::vector<std::string>& items, int current) override
    {
        Control* combo = Find(MainId::LanguageBox);
        combo->Items = items;
        combo->Selection = current;
    }
    std::size_t RowsShownAtMost() const override
    {
        // LINES is the curses screen height, an upper bound for the rows of a list inside it. The
        // test keeps a negative value from turning into a huge size_t.
        return LINES > 0 ? static_cast<std::size_t>(LINES) : 0;
    }
    void DrawNow() override { DrawBeforeRun(); }

protected:
    void OnButton(int id) override { model_.Command(id); }
    void OnListActivated(int) override { model_.Command(MainId::List); }
    void OnCancel() override { model_.Command(MainId::Cancel); }
    void OnExitKey() override { model_.Command(MainId::Exit); }
    bool OnKey(const Key& key) override
    {
        // Ctrl+K, as in the GUI: the check of the tics against their files.
        if (key.Kind == KeyKind::Char && !key.Alt && key.Char == L'\x0b') {
            // Returns true just for the key acted on here; with Alt held, the same character is
            // not taken.
            model_.Check();
            return true;
        }
        return false;
    }
    void OnComboChanged(int id) override
    {
        // Passes the index of the chosen item, which matches the order in which SetLanguageItems
        // received the list.
        if (id == MainId::LanguageBox)
            model_.PickLanguage(Find(MainId::LanguageBox)->Selection);
    }

private:
    windows::MainWindowModel model_;
};

class TicView : public Dialog {
public:
    TicView(const std::string& ticName, ChildWindows& children, Session& session)
        : Dialog(windows::Template(109)), model_(*this, children, session, ticName)
    {
        SetKeys(session.Shared, TextId::KeysTic);
        SetTabOrder({TicId::Ok, TicId::DeleteFile, TicId::File, TicId::Size, TicId::FileTime,
                     TicId::TicTime, TicId::Area, TicId::Destination, TicId::Ldesc, TicId::FileInfo,
                     TicId::DeleteTic, TicId::AreaDesc, TicId::Desc});
    }

    // When the model's Start fails, no window is run and the caller gets Ok, the same outcome as
    // an orderly end. Focus is set after Start, once the model has prepared the controls.
    Outcome Run()
    {
        if (!model_.Start())
            return Outcome::Ok;
        Focus(TicId::Ok);
        return RunModal();
    }

protected:
    void OnButton(int id) override { model_.Command(id); }
    void OnCancel() override { model_.Command(TicId::Cancel); }

private:
    windows::TicWindowModel model_;
};

class SameFileView : public Dialog, public windows::SameFileWindowControls {
public:
    SameFileView(const TicRecord& record, ChildWindows& children, Session& session)
        : Dialog(windows::Template(110)), model_(*this, children, session, record)
    {
        SetKeys(session.Shared, TextId::KeysSameFile);
        SetDeleteButton(SameFileId::Delete);
    }

    // Start comes first, so that the list is the model's to fill before the dialog begins to take
    // keys.
    Outcome Run()
    {
        model_.Start();
        return RunModal();
    }

    windows::ListControl& TicList() override { return *Find(SameFileId::List)->List; }
    // The window takes all the room there is already.
    void ShowMaximized() override {}

protected:
    void OnButton(int id) override { model_.Command(id); }
    void OnListActivated(int) override { model_.Command(SameFileId::List); }
    void OnCancel() override { model_.Command(SameFileId::Cancel); }

private:
    windows::SameFileWindowModel model_;
};

class SettingsView : public Dialog, public windows::SettingsWindowControls {
public:
    explicit SettingsView(Session& session) : Dialog(windows::Template(119)), model_(*this, session)
    {
        SetKeys(session.Shared, TextId::KeysSettings);
        // Each up-down control is tied to its edit field before SetUp, so the pairs are in place
        // when the model fills in the controls. SetUp calls back into the overrides below, which
        // works because the Dialog base and model_ are complete by the time this body runs.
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
            // Walks back to the first button of the run of adjacent radio buttons, stopping at the
            // Ok control so as not to step past it. With R1 R2 R3 side by side, checking R2 finds
            // R1, clears all three and then sets R2 at the end. The group therefore depends on its
            // buttons being neighbours in the template, with another kind of control after the
            // last.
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
        // Cleared first, so a null text or one that matches no item leaves nothing selected. The
        // comparison ignores ASCII case, and the first match wins.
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
        // Sets the limits alone; the current position is not adjusted to them here.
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
    // The path in the session takes precedence; when it is empty, the running program's own path
    // is looked up instead.
    explicit AboutView(const Session& session)
        : Dialog(windows::Template(115)),
          model_(*this, session.Shared.Language,
                 session.ExecutablePath.empty() ? fs::ExecutablePath() : session.ExecutablePath)
    {
        SetKeys(session.Shared, TextId::KeysAbout);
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

using windows::CheckCell;
using windows::CheckColumn;
using windows::CheckWindowModel;

// A cell as the terminal shows it: one character a cell.
std::wstring CheckCellText(const CheckCell& cell)
{
    // File names and interface texts differ in encoding, so the cell's flag picks the decoder.
    // After Showable one character is one screen cell, which lets the column code use size() as a
    // width.
    return Showable(cell.FileName ? FromFileName(cell.Text) : FromCp1251(cell.Text));
}

// Shows the rows of a check that moves forward in steps: a timer calls the model's Poll, and the
// model reports back through the privately inherited CheckWindowFront. The list holds just the
// tics' names, while the text on screen is made on demand from model_.Rows() by the callbacks set
// in the constructor.
class CheckView : public Dialog, private windows::CheckWindowFront {
public:
    CheckView(ChildWindows& children, Session& session)
        : Dialog(windows::Template(125)),
          children_(children),
          shared_(session.Shared),
          model_(*this, session)
    {
        SetKeys(session.Shared, TextId::KeysCheck);
        ListBox& list = List();
        // Row -1 stands for the header, so headers and cells go through the same column layout and
        // stay aligned.
        list.Header = [this](int width) { return Columns(width, -1); };
        list.RowText = [this](int row, int width) { return Columns(width, row); };
        list.Below = [this](int width) { return CurrentLines(width); };
    }
    // The timer's callback holds this view, so it must be gone before the view is, also when the
    // dialog ends without CloseWindow.
    ~CheckView() override { StopPolling(); }

    Outcome Run()
    {
        SetItemText(CheckId::Open, Text(shared_, TextId::Open));
        SetItemText(CheckId::Delete, Text(shared_, TextId::Delete));
        SetItemText(CheckId::Rename, Text(shared_, TextId::Rename));
        SetItemText(CheckId::RenameBack, Text(shared_, TextId::RenameBack));
        model_.Start();
        // The callback first runs from ReadKey, after AddTimer has returned, so poll_ already
        // holds the number StopPolling needs. Polling ends by itself once Poll returns false.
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
        // Open works on the current row alone, the other actions on the selected rows. The Cancel
        // button takes the same way as the Escape key, so the model decides what either one means
        // at the moment.
        switch (id) {
            case CheckId::Open: model_.Open(List().CurSel()); break;
            case CheckId::Delete: model_.Delete(List().SelItems()); break;
            case CheckId::Rename: model_.Rename(List().SelItems()); break;
            case CheckId::RenameBack: model_.RenameBack(List().SelItems()); break;
            case CheckId::Cancel: model_.Escape(); break;
            default: break;
        }
    }
    void OnListActivated(int) override { model_.Open(List().CurSel()); }
    void OnCancel() override { model_.Escape(); }
    bool OnKey(const Key& key) override
    {
        // KEY_DC is the curses code of the Delete key; it does the same as the Delete button.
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
        // Zero means no timer, which is unambiguous because Terminal numbers its timers from 1.
        // Resetting it makes repeated calls harmless: the poll callback, CloseWindow and the
        // destructor may all come here.
        if (poll_ != 0)
            Screen().RemoveTimer(poll_);
        poll_ = 0;
    }

    void ShowProgress(int percent) override
    {
        Find(CheckId::Progress)->Progress = percent;
        // The percentage goes into the title just while a check runs, so a late report cannot put
        // it back after ShowRunning has restored the plain title.
        if (running_)
            SetTitle(Text(shared_, TextId::CheckTitle) + " " + std::to_string(percent) + "%");
    }
    void ShowStatus(const std::vector<CheckCell>& status) override
    {
        std::wstring text;
        // Converted piece by piece before joining, as a file name and the words around it may be
        // in different encodings.
        for (const CheckCell& piece : status)
            text += CheckCellText(piece);
        Find(CheckId::Status)->Text = std::move(text);
    }
    bool Confirm(const std::string& questionCp1251) override
    {
        return AskYesNo(questionCp1251, Text(shared_, TextId::Yes), Text(shared_, TextId::No));
    }
    // Measures the columns first, then replaces the entries and sets the current row last, when
    // the entries it refers to exist. Columns reads the model's rows by list index, so the names
    // must be in the same order as model_.Rows().
    void ShowRows(const std::vector<windows::CheckRow>& rows, int current) override
    {
        // Each column as wide as its widest cell or header.
        for (int c = 0; c < windows::kCheckColumns; ++c) {
            const auto column = static_cast<CheckColumn>(c);
            std::size_t widest =
                CheckCellText({CheckWindowModel::Header(column, Texts(shared_)), false}).size();
            for (const auto& row : rows)
                widest = std::max(
                    widest,
                    CheckCellText(CheckWindowModel::Cell(row, column, Texts(shared_))).size());
            widths_[static_cast<std::size_t>(c)] = static_cast<int>(widest);
        }
        ListBox& list = List();
        // The list's entries are the tics' names; the lines shown come from the rows.
        std::vector<std::string> names;
        names.reserve(rows.size());
        for (const auto& row : rows)
            names.push_back(row.Name);
        list.ResetContent();
        list.AddStrings(std::move(names));
        list.MoveCurrent(current);
    }

    // The headers (row -1) or a row's cells, in the columns that fit in width, in the
    // order of importance; a column that does not fit whole is left out, except the first.
    std::wstring Columns(int width, int row) const
    {
        const auto& rows = model_.Rows();
        // The cast keeps the comparison signed, so -1 for the header passes even when there are no
        // rows.
        if (row >= static_cast<int>(rows.size()))
            return {};
        std::wstring line;
        int used = 0;
        for (int c = 0; c < windows::kCheckColumns; ++c) {
            const int w = widths_[static_cast<std::size_t>(c)];
            const int gap = c == 0 ? 0 : 2;
            // With widths 10, 8 and 20 and a width of 25, the first two take 10 + 2 + 8 = 20 cells
            // and the third would need 42, so it is dropped. The loop stops there, and a narrower
            // column further on is not pulled forward. The first column is added even if it is
            // wider than the line.
            if (c > 0 && used + gap + w > width)
                break;
            const auto column = static_cast<CheckColumn>(c);
            std::wstring cell = CheckCellText(
                row < 0 ? CheckCell{CheckWindowModel::Header(column, Texts(shared_)), false}
                        : CheckWindowModel::Cell(rows[static_cast<std::size_t>(row)], column,
                                                 Texts(shared_)));
            // Pads the cell to its column's width; a cell longer than the width measured in
            // ShowRows would be cut.
            cell.resize(static_cast<std::size_t>(w), L' ');
            line += std::wstring(static_cast<std::size_t>(gap), L' ') + cell;
            used += gap + w;
        }
        return line;
    }

    // The current row whole, on as many lines as it takes.
    std::vector<std::wstring> CurrentLines(int width) const
    {
        const int current = Find(CheckId::List)->List->CurSel();
        const auto& rows = model_.Rows();
        std::wstring text;
        if (current >= 0 && static_cast<std::size_t>(current) < rows.size()) {
            for (const CheckCell& piece :
                 CheckWindowModel::Line(rows[static_cast<std::size_t>(current)], Texts(shared_)))
                text += CheckCellText(piece);
        }
        std::vector<std::wstring> lines;
        // A width of zero or less counts as 1, since a step of 0 would never end the loop. The
        // text is cut at exact widths, not at words: 100 characters at width 40 give lines of 40,
        // 40 and 20.
        const auto step = static_cast<std::size_t>(std::max(1, width));
        for (std::size_t at = 0; at < text.size(); at += step)
            lines.push_back(text.substr(at, step));
        // With no current row there is still one blank line, so the caller never gets an empty
        // vector.
        if (lines.empty())
            lines.emplace_back();
        return lines;
    }
    int CurrentRow() const override { return Find(CheckId::List)->List->CurSel(); }
    void ShowRunning(bool running) override
    {
        running_ = running;
        // Setting the plain title also removes the percentage left by ShowProgress.
        SetTitle(Text(shared_, TextId::CheckTitle));
        SetItemText(CheckId::Cancel, Text(shared_, running ? TextId::Cancel : TextId::Close));
    }
    void OpenTicWindow(const std::string& ticName) override
    {
        children_.RunTicWindow(*this, ticName);
    }
    void CloseWindow() override
    {
        // Polling stops before the dialog is told to end, so the model is not polled again for a
        // window that is closing.
        StopPolling();
        EndModal(Outcome::Cancel);
    }

    ChildWindows& children_;
    const SharedState& shared_;
    // Constructed before the members below it, whose initialisers run afterwards and would
    // overwrite anything the model's constructor set in them through the front.
    windows::CheckWindowModel model_;
    std::array<int, windows::kCheckColumns> widths_{};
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
    // Declared before window_, which is built with a reference to it; being destroyed in reverse
    // order, the window goes first.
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

// The view lives just for this call. It receives this object as well, so its model can open
// further windows on top; the parent window passed in is not used.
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

// The view is destroyed on return, which also removes a poll timer still running.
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
