#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/interface_texts.h"
#include "tui/layout.h"
#include "tui/terminal.h"
#include "windows/dialog_template.h"
#include "windows/front_end.h"

// A window in the terminal, built from its dialog template: the controls, their drawing
// and keys, the modal run. It holds no rule of any window: the views over the models
// derive from it and forward what happens.
namespace brindle::tui {

using windows::ControlKind;
using windows::Outcome;
using windows::TextKind;

// A list box with extended selection; entries kept as their raw bytes, shown as file
// names.
class ListBox : public windows::ListControl {
public:
    explicit ListBox(bool sorted) : sorted_(sorted) {}

    void ResetContent() override;
    void AddStrings(std::vector<std::string> texts) override;
    int Count() const override { return static_cast<int>(raw_.size()); }
    std::string Text(int row) const override;
    int SelCount() const override { return selCount_; }
    std::vector<int> SelItems() const override;
    int CurSel() const override { return current_; }
    void SetCurSel(int row) override;
    // Moves the focus mark alone; the selection stays.
    void MoveCurrent(int row) override;
    int FindStringExact(std::string_view text) const override;
    int FindStringSameBytes(std::string_view text) const override;
    void DeleteRows(const std::vector<int>& rows) override;

    // The keyboard and the mouse, rows being the rows shown. Moving never marks; with
    // extend it marks every entry from the current one to row.
    void MoveTo(int row, bool extend);
    void Toggle(int row);
    void ClearSelection();
    int Top() const { return top_; }
    void ScrollBy(int rows, int shown);
    void KeepInView(int shown);
    bool IsSelected(int row) const
    {
        const auto at = static_cast<std::size_t>(row);
        return at < selected_.size() && selected_[at] != 0;
    }
    // Type-ahead: the letter added to what was typed within the last second, and the first
    // entry that starts with that made current (letter case ignored). False when none does.
    bool TypeAhead(wchar_t ch);
    // The next entry after the current one, round to the top, whose name holds text
    // (letter case ignored), made current; false when none does.
    bool FindNext(const std::wstring& text);

    // Set when SetCurSel makes an entry current: the window moves its focus to the list.
    bool WantsFocus = false;

    // A list of columns lays its lines out itself, for the width it has when drawn: a
    // line of headers above the rows, each row's line, and lines below the rows.
    std::function<std::wstring(int width)> Header;
    std::function<std::wstring(int row, int width)> RowText;
    std::function<std::vector<std::wstring>(int width)> Below;

private:
    void Select(int row, bool on);

    bool sorted_;
    std::vector<std::string> raw_;
    // Made as long as the list at the first mark (a long list is shown sooner without it);
    // a row beyond it is not marked.
    std::vector<char> selected_;
    int selCount_ = 0;
    int current_ = -1;
    int anchor_ = -1;
    int top_ = 0;
    std::wstring typed_;
    std::chrono::steady_clock::time_point typedAt_;
};

struct Control {
    const windows::ControlTemplate* Template = nullptr;
    int Id = windows::kNoId;
    ControlKind Kind = ControlKind::Label;
    std::uint32_t Style = 0;
    std::wstring Text;  // the caption, or an edit's text
    bool Checked = false;
    bool TabStop = false;
    // Edits: the cursor, and the first column or line shown.
    int Cursor = 0;
    int Scroll = 0;
    bool AllSelected = false;  // reached by Tab: typing replaces the whole text
    // Drop-down lists: the items as bytes, and the one selected.
    std::vector<std::string> Items;
    int Selection = -1;
    // Up-down controls.
    int Low = 0, High = 100, Pos = 0;
    int Buddy = windows::kNoId;
    int Progress = 0;
    std::unique_ptr<ListBox> List;
    // Where it was placed, in cells inside the window's frame.
    int X = 0, Y = 0, W = 0, H = 0;

    bool Has(std::uint32_t flag) const { return (Style & flag) != 0; }
    bool Focusable() const;
    wchar_t Mnemonic() const;
};

class Dialog : public virtual windows::WindowControls {
public:
    explicit Dialog(const windows::DialogTemplate& t);
    ~Dialog() override;

    // The modal run: until EndModal, or at once when the program is asked to quit.
    Outcome RunModal();

    // What the models ask of every window.
    void SetItemText(int id, std::string_view text, TextKind kind = TextKind::Cp1251) override;
    std::string ItemText(int id, TextKind kind = TextKind::Cp1251) const override;
    void SetTitle(std::string_view text, TextKind kind = TextKind::Cp1251) override;
    void ShowMessage(std::string_view textCp1251, windows::MessageIcon icon) override;
    void ShowComposedMessage(const windows::MessageParts& parts,
                             windows::MessageIcon icon) override;
    // A question with two buttons (captions in Windows-1251), the second one, No, focused
    // at first: Enter takes the focused one, Escape No, a button's first letter that one.
    bool AskYesNo(std::string_view questionCp1251, std::string_view yesCp1251,
                  std::string_view noCp1251);
    void EndModal(Outcome outcome) override;
    void BringToForeground() override {}
    void SetBusy(bool) override {}

    // For the windows' views: the controls by id, and the order Tab visits them in.
    Control* Find(int id);
    const Control* Find(int id) const;
    void SetTabOrder(const std::vector<int>& ids);
    void Focus(int id);
    // An up-down and its edit, which steps it with Up and Down.
    void SetBuddy(int upDown, int edit);
    // Steps an up-down as the user does.
    void StepUpDown(int upDown, int step);
    int UpDownPosition(int upDown);

    // Draws the window; the top window is drawn alone, a message box over its owner.
    void Draw();
    // Draws it as its modal run will first draw it, before that run.
    void DrawBeforeRun();

    // The interface texts of the window's keys (F1, ?) and of the hint at the foot of the
    // screen, in the current language.
    void SetKeys(const SharedState& shared, TextId own);
    // The button the Delete key presses when the focus is on a list.
    void SetDeleteButton(int id) { deleteButton_ = id; }

protected:
    // Events, for the views to pass on to their models.
    // A key before the window's own handling; true when it was taken.
    virtual bool OnKey(const Key&) { return false; }
    virtual void OnButton(int) {}
    virtual void OnListActivated(int) {}
    virtual void OnComboChanged(int) {}
    virtual void OnFocusLeft(int) {}
    virtual void OnUpDownStep(int, int&, int) {}
    // Escape and the close of the window by the user.
    virtual void OnCancel() { EndModal(Outcome::Cancel); }
    // Enter: the focused list's current entry, the focused button, else the default one.
    virtual void OnEnter();
    // F10: the program ends in order, as on Ctrl+C; the main window ends as Exit does.
    virtual void OnExitKey() { Terminal::RequestQuit(); }

private:
    void ShowMessageText(const std::wstring& text, windows::MessageIcon icon);
    // The focus as the run draws it: the first control Tab visits, or the list that
    // asked for it.
    void SettleFocus();
    void Layout();
    void HandleKey(const Key& key);
    void HandleMouse(const MouseEvent& m);
    bool HandleControlKey(Control& c, const Key& key);
    bool ComboKey(Control& c, const Key& key);
    bool LineEditKey(Control& c, const Key& key);
    // Steps the up-downs whose buddy is the edit; false when it has none.
    bool StepBuddiesOf(int edit, int step);
    void Press(Control& c);
    void MoveFocus(int direction);
    void SetFocusIndex(int index);
    bool Mnemonic(wchar_t ch);
    bool ListControlKey(Control& c, const Key& key);
    // The '/' search: its text typed on the bottom line, then the first match.
    void SearchList(Control& c);
    void ShowKeys();
    std::wstring Texted(TextId id) const;
    void DrawHint();
    void OpenCombo(Control& c);
    Control* ScrollTarget();
    void DrawControl(const Control& c, bool focused, int ox, int oy);

    const windows::DialogTemplate& template_;
    std::vector<Control> controls_;
    std::vector<int> tabOrder_;  // indices into controls_
    int focus_ = -1;
    std::wstring title_;
    bool ended_ = false;
    Outcome outcome_ = Outcome::Cancel;
    // Where the window stands on the screen, and how far it is scrolled when it does not
    // fit.
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    int scrollX_ = 0, scrollY_ = 0;
    int cursorY_ = -1, cursorX_ = -1;
    const SharedState* shared_ = nullptr;
    TextId keys_ = TextId::KeysCommon;
    int deleteButton_ = windows::kNoId;
    std::wstring search_;         // the last '/' search
    bool searchRepeats_ = false;  // n finds its next match: nothing else was pressed since
};

// The caption of every message box: the program's display name.
void SetDisplayName(std::string name);

}  // namespace brindle::tui
