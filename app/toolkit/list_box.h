#pragma once

#include <QAbstractListModel>
#include <QListView>

#include <string>
#include <string_view>
#include <vector>

namespace brindle::toolkit {

// The list box of the Windows form: entries keep their raw bytes beside the shown text,
// selections are read and set in bulk (per-item selection in Qt is quadratic).
class ListBox : public QListView {
    Q_OBJECT

public:
    enum class Display { FileName, Cp1251 };

    explicit ListBox(QWidget* parent = nullptr);

    void SetDisplay(Display display) { display_ = display; }
    void SetSorted(bool sorted) { sorted_ = sorted; }
    // As a Windows list box does, shows only whole rows: the height shrinks to fit.
    void FitToWholeRows();

    void ResetContent();
    // Appends (or, in a sorted list, places) the entries, all at once.
    void AddStrings(std::vector<std::string> texts);
    void AddString(std::string text);
    int Count() const;
    std::string Text(int row) const;
    int SelCount() const;
    std::vector<int> SelItems() const;  // ascending
    int CurSel() const;                 // the focused entry, or -1
    // Makes row current: selected alone, focused, scrolled into view. -1 clears.
    void SetCurSel(int row);
    // Makes row current without touching the selection: focused and scrolled into view,
    // selected only if it already was. -1 leaves no entry current.
    void MoveCurrent(int row);
    // First entry from the top equal to text with A-Z folded, or -1.
    int FindStringExact(std::string_view text) const;
    // First entry from the top with exactly these bytes, or -1: names that differ in
    // letter case are different files here.
    int FindStringSameBytes(std::string_view text) const;
    // Deletes the entries at these positions in one pass. The current entry stays
    // current; when it went, the entry that took its place. Nothing is selected
    // afterwards, so that a second Delete press finds nothing to delete.
    void DeleteRows(const std::vector<int>& rows);

signals:
    void DoubleClicked(int row);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    class Model;
    QString Shown(const std::string& raw) const;

    Model* model_;
    Display display_ = Display::FileName;
    bool sorted_ = false;
};

}  // namespace brindle::toolkit
