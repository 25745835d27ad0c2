/*
 * Stands in for the windows so that the window models can run in a test process. A model calls the
 * control interfaces, and the fakes keep what they are told in public maps, vectors and flags that
 * the test reads afterwards. The test plays the user by changing those values, directly or through
 * Select, Step and PickCombo, and then calls the model. Modal calls return at once: the hooks
 * onMessage and whileOpen run inside them, so a test can change state while a message or child
 * window counts as open.
 */
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "tic/tic_record.h"
#include "windows/dialog_template.h"
#include "windows/main_window_model.h"
#include "windows/same_file_window_model.h"
#include "windows/settings_window_model.h"

// A front end without any toolkit: controls are values by id, so that the models' rules
// can be driven and read back in the core's own tests.
namespace brindle::testing {

// An extended-selection list: raw entries, a selection, and a focus mark.
class FakeList : public windows::ListControl {
public:
    void ResetContent() override
    {
        entries.clear();
        selected.clear();
        current = -1;
    }
    // Appends after the present rows and keeps duplicates; selection and current row stay, so a
    // refill has to call ResetContent first.
    void AddStrings(std::vector<std::string> texts) override
    {
        for (auto& t : texts)
            entries.push_back(std::move(t));
    }
    int Count() const override { return static_cast<int>(entries.size()); }
    std::string Text(int row) const override
    {
        return row >= 0 && row < Count() ? entries[static_cast<std::size_t>(row)] : std::string();
    }
    int SelCount() const override { return static_cast<int>(selected.size()); }
    std::vector<int> SelItems() const override { return selected; }
    int CurSel() const override { return current; }
    // A row outside the list, such as the -1 of a failed search, leaves no current row. The
    // selection is not touched: current and selected are independent.
    void SetCurSel(int row) override { current = row >= 0 && row < Count() ? row : -1; }
    void MoveCurrent(int row) override { current = row >= 0 && row < Count() ? row : -1; }
    int FindStringExact(std::string_view text) const override
    {
        for (int i = 0; i < Count(); ++i) {
            if (EqualsFoldingAscii(entries[static_cast<std::size_t>(i)], text))
                return i;
        }
        return -1;
    }
    // Unlike FindStringExact this tells a.tic from A.TIC, which can be two files in one directory.
    int FindStringSameBytes(std::string_view text) const override
    {
        for (int i = 0; i < Count(); ++i) {
            if (entries[static_cast<std::size_t>(i)] == text)
                return i;
        }
        return -1;
    }
    // The row numbers refer to the list before the call. They are looked up by value, so their
    // order, duplicates and numbers outside the list make no difference.
    void DeleteRows(const std::vector<int>& rows) override
    {
        // An empty request keeps the selection, while a real one clears it below.
        if (rows.empty())
            return;
        std::vector<std::string> kept;
        int newCurrent = -1;
        for (int i = 0; i < Count(); ++i) {
            // The rows kept so far are the new index of the current row, or of the next kept row
            // if it is deleted itself. With a, b, c, d, current 2 and rows 0 and 2 deleted, only b
            // is kept by then, so the new current is 1, which is d.
            if (i == current)
                newCurrent = static_cast<int>(kept.size());
            if (std::find(rows.begin(), rows.end(), i) == rows.end())
                kept.push_back(entries[static_cast<std::size_t>(i)]);
        }
        entries = std::move(kept);
        selected.clear();
        // If nothing is kept after the current row, its index would be one past the end, so the
        // last row is taken. An emptied list gives -1.
        current = std::min(newCurrent, Count() - 1);
    }

    // What a user does: selects these rows, the first of them current.
    void Select(std::vector<int> rows)
    {
        selected = std::move(rows);
        std::sort(selected.begin(), selected.end());
        current = selected.empty() ? -1 : selected.front();
    }

    std::vector<std::string> entries;
    std::vector<int> selected;
    // An index into entries, or -1 for none. ItemText-like reads go through Text, which gives an
    // empty string for -1.
    int current = -1;
};

struct FakeMessage {
    std::string text;
    windows::MessageIcon icon;
    bool operator==(const FakeMessage&) const = default;
};

// Every window kind at once; a model uses the part it knows.
class FakeWindow : public windows::MainWindowControls,
                   public windows::SameFileWindowControls,
                   public windows::SettingsWindowControls {
public:
    void SetItemText(int id, std::string_view text, windows::TextKind kind) override
    {
        texts[id] = std::string(text);
        kinds[id] = kind;
    }
    std::string ItemText(int id, windows::TextKind) const override
    {
        // An id with a combo box answers from its selection even if SetItemText stored a text for
        // it. The selection must be below 0 or a valid index into the items.
        if (const auto c = combos.find(id); c != combos.end())
            return c->second.current < 0
                       ? std::string()
                       : c->second.items[static_cast<std::size_t>(c->second.current)];
        const auto it = texts.find(id);
        return it == texts.end() ? std::string() : it->second;
    }
    void SetTitle(std::string_view text, windows::TextKind) override { title = text; }
    void ShowMessage(std::string_view text, windows::MessageIcon icon) override
    {
        // Recorded before the hook runs, so onMessage finds this message at the back of messages.
        messages.push_back({std::string(text), icon});
        if (onMessage)
            onMessage();
    }
    // Recorded as one text, each piece marked with its kind, so that a test sees which
    // bytes were to be read as a file name.
    void ShowComposedMessage(const windows::MessageParts& parts, windows::MessageIcon icon) override
    {
        std::string text;
        for (const auto& part : parts)
            text += part.Kind == windows::TextKind::FileName ? "<" + part.Text + ">" : part.Text;
        ShowMessage(text, icon);
    }
    void EndModal(windows::Outcome o) override { outcome = o; }
    void BringToForeground() override { ++foregrounds; }
    // A depth and not a flag, so nested calls count: back at 0, each start has had its end.
    void SetBusy(bool busy) override { busyDepth += busy ? 1 : -1; }

    // Main window.
    windows::ListControl& MainList() override { return list; }
    void SetWindowIcon() override { iconSet = true; }
    void SetProgress(int id, int position) override { progress[id] = position; }
    void StartIndicatorTimer(int periodMs) override { timerPeriod = periodMs; }
    void SetLanguageItems(const std::vector<std::string>& items, int current) override
    {
        combos[windows::MainId::LanguageBox] = {items, current};
    }
    std::size_t RowsShownAtMost() const override { return rowsShown; }
    void DrawNow() override
    {
        // Copied, because the model goes on to refill the same list after an early draw.
        drawnEarly.push_back({list.entries, texts[windows::MainId::TicCount], list.current});
    }

    // Same-file window.
    windows::ListControl& TicList() override { return list; }
    void ShowMaximized() override { maximised = true; }

    // Settings window.
    bool IsChecked(int id) const override
    {
        const auto it = checked.find(id);
        return it != checked.end() && it->second;
    }
    void SetChecked(int id, bool on) override
    {
        checked[id] = on;
        // Consecutive radio buttons of a template are one exclusive group, as a front
        // end builds them: checking one unchecks the others.
        if (!on)
            return;
        const auto& controls = windows::Template(119).Controls;
        for (std::size_t i = 0; i < controls.size(); ++i) {
            // A control of another kind changes only its own value.
            if (controls[i].Id != id || controls[i].Kind != windows::ControlKind::RadioPush)
                continue;
            // The test comes before the decrement, so the unsigned index cannot wrap: from i = 2
            // it visits 1 and 0, and from i = 0 nothing.
            for (std::size_t j = i; j-- > 0 && controls[j].Kind == windows::ControlKind::RadioPush;)
                checked[controls[j].Id] = false;
            for (std::size_t j = i + 1;
                 j < controls.size() && controls[j].Kind == windows::ControlKind::RadioPush; ++j)
                checked[controls[j].Id] = false;
        }
    }
    void AddComboItem(int id, std::string_view text, bool sorted) override
    {
        auto& items = combos[id].items;
        auto at = items.end();
        // The items must already be in this order for the search to work. Items that differ only
        // in ASCII case count as equal, and a new one goes after them: "b" added to "A", "B", "c"
        // lands at index 2.
        if (sorted)
            at = std::upper_bound(items.begin(), items.end(), std::string(text),
                                  [](const std::string& a, const std::string& b) {
                                      return CompareFoldingAscii(a, b) < 0;
                                  });
        // The selected index is not shifted by an insertion, so a combo box is filled first and
        // selected afterwards.
        items.insert(at, std::string(text));
    }
    void SelectComboExact(int id, const std::string* text) override
    {
        Combo& c = combos[id];
        // Cleared first, so a null text or one that matches no item leaves nothing selected.
        c.current = -1;
        for (std::size_t i = 0; text && i < c.items.size(); ++i) {
            if (EqualsFoldingAscii(c.items[i], *text)) {
                c.current = static_cast<int>(i);
                break;
            }
        }
    }
    void SetUpDownRange(int id, int low, int high) override { upDowns[id].range = {low, high}; }
    int UpDownPos(int id) override
    {
        UpDownState& u = upDowns[id];
        // What was typed counts only once it is read here; a text that is refused leaves the last
        // position.
        TakeBuddyNumber(id, u);
        return u.position;
    }
    void SetFocus(int id) override { focus = id; }

    // What a user does with an up-down: its field's number taken when in range, the
    // window's rule before the step, then the step round the range.
    template <typename Model>
    void Step(Model& model, int upDownId, int step)
    {
        UpDownState& u = upDowns[upDownId];
        TakeBuddyNumber(upDownId, u);
        int position = u.position;
        model.UpDownStep(upDownId, position, step);
        u.position = windows::WrapStep(u.range.first, u.range.second, position, step);
        // The new number goes back into the field, or the next read would take the old text and
        // undo the step.
        texts[BuddyOf(upDownId)] = std::to_string(u.position);
    }
    // Changes the box alone; the test calls the model itself if the pick should have an effect.
    void PickCombo(int id, std::string_view text)
    {
        const std::string t(text);
        SelectComboExact(id, &t);
    }

    struct Combo {
        std::vector<std::string> items;
        int current = -1;
    };
    struct UpDownState {
        // Used until SetUpDownRange is called, which leaves the position as it is.
        std::pair<int, int> range{0, 100};
        int position = 0;
    };

    // Reading with [] adds an empty text for an unknown id, so a check that nothing was set must
    // come before such reads.
    std::map<int, std::string> texts;
    std::map<int, windows::TextKind> kinds;
    std::map<int, bool> checked;
    std::map<int, Combo> combos;
    std::map<int, UpDownState> upDowns;
    std::map<int, int> progress;
    std::string title;
    std::vector<FakeMessage> messages;
    std::function<void()> onMessage;
    // Empty until a model ends its window, which is how a test sees that it is still open.
    std::optional<windows::Outcome> outcome;
    // Serves as both MainList and TicList, so two models on one window would share its rows.
    FakeList list;
    // A front end that draws ahead of its loop: what each such draw showed.
    struct EarlyDraw {
        std::vector<std::string> entries;
        std::string ticCount;
        int current;
    };
    std::size_t rowsShown = 0;
    std::vector<EarlyDraw> drawnEarly;
    int foregrounds = 0;
    int busyDepth = 0;
    int timerPeriod = 0;
    int focus = 0;
    bool iconSet = false;
    bool maximised = false;

private:
    static int BuddyOf(int upDownId)
    {
        for (const auto& b : windows::kUpDownBuddies) {
            if (b.UpDown == upDownId)
                return b.Edit;
        }
        // No edit field belongs to this id; the callers then use the text stored under 0.
        return 0;
    }
    void TakeBuddyNumber(int upDownId, UpDownState& u)
    {
        const auto it = texts.find(BuddyOf(upDownId));
        // An empty field must stop here: strtol would give 0 with its end at the terminator, which
        // passes for a typed 0.
        if (it == texts.end() || it->second.empty())
            return;
        // The range may be given with its larger end first.
        const int low = std::min(u.range.first, u.range.second);
        const int high = std::max(u.range.first, u.range.second);
        char* end = nullptr;
        const long typed = std::strtol(it->second.c_str(), &end, 10);
        // The whole text must be a number within the range. With 0 to 100, "42" is taken, while
        // "42x" and "150" leave the position alone.
        if (end && *end == '\0' && typed >= low && typed <= high)
            u.position = static_cast<int>(typed);
    }
};

// Child windows that are not shown: each run is noted, and what the child does while it
// runs and how it ends are set by the test.
class FakeChildren : public windows::ChildWindows {
public:
    struct Run {
        std::string kind;
        std::string ticName;
    };

    windows::Outcome RunTicWindow(windows::WindowControls&, const std::string& ticName) override
    {
        return Note("tic", ticName);
    }
    windows::Outcome RunSettingsWindow(windows::WindowControls&) override
    {
        return Note("settings", "");
    }
    windows::Outcome RunAboutWindow(windows::WindowControls&) override { return Note("about", ""); }
    windows::Outcome RunCheckWindow(windows::WindowControls&) override { return Note("check", ""); }
    windows::Outcome RunSameFileWindow(windows::WindowControls&, const TicRecord& r) override
    {
        return Note("same-file", r.TicPath.value_or(""));
    }

    std::vector<Run> runs;
    std::function<void()> whileOpen;
    windows::Outcome result = windows::Outcome::Cancel;

private:
    windows::Outcome Note(const char* kind, const std::string& name)
    {
        // Noted before the hook, and the result is read after it, so whileOpen sees its own run
        // and can still choose how the window ends.
        runs.push_back({kind, name});
        if (whileOpen)
            whileOpen();
        return result;
    }
};

}  // namespace brindle::testing
