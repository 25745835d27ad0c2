#pragma once

#include <QAbstractListModel>
#include <QListView>

#include <string>
#include <string_view>
#include <vector>

#include "windows/front_end.h"

namespace brindle::toolkit {

// The list box of the Windows form: entries keep their raw bytes beside the shown text,
// selections are read and set in bulk (per-item selection in Qt is quadratic).
class ListBox : public QListView, public windows::ListControl {
    Q_OBJECT

public:
    enum class Display { FileName, Cp1251 };

    explicit ListBox(QWidget* parent = nullptr);

    void SetDisplay(Display display) { display_ = display; }
    void SetSorted(bool sorted) { sorted_ = sorted; }
    // As a Windows list box does, shows only whole rows: the height shrinks to fit.
    void FitToWholeRows();

    void ResetContent() override;
    // Appends (or, in a sorted list, places) the entries, all at once.
    void AddStrings(std::vector<std::string> texts) override;
    void AddString(std::string text);
    int Count() const override;
    std::string Text(int row) const override;
    int SelCount() const override;
    std::vector<int> SelItems() const override;  // ascending
    int CurSel() const override;                 // the focused entry, or -1
    // Makes row current: focused, scrolled into view, and in a single-selection list
    // selected; in an extended-selection list the selection is left alone. -1 leaves no
    // entry current.
    void SetCurSel(int row) override;
    // Makes row current without touching the selection: focused and scrolled into view,
    // selected only if it already was. -1 leaves no entry current.
    void MoveCurrent(int row) override;
    // First entry from the top equal to text with A-Z folded, or -1.
    int FindStringExact(std::string_view text) const override;
    // First entry from the top with exactly these bytes, or -1: names that differ in
    // letter case are different files here.
    int FindStringSameBytes(std::string_view text) const override;
    // Deletes the entries at these positions in one pass. The current entry stays
    // current; when it went, the entry that took its place. Nothing is selected
    // afterwards, so that a second Delete press finds nothing to delete.
    void DeleteRows(const std::vector<int>& rows) override;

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
    bool filled_ = false;  // entries were added once
};

}  // namespace brindle::toolkit
