/*
 * Shows the check's rows in a sortable table inside a modal dialog and hands the user's actions to
 * the model. exec() sets the texts, starts the model and then a timer, whose ticks poll the model
 * until Poll() returns false. The model answers through the overrides that fill the controls. Rows
 * pass between table and model as positions in the model's list, so the order on screen stays the
 * table's own affair. Escape, the close box and the Cancel button only ask the model;
 * CloseWindow() is what ends the modal run.
 */
#include "ui/check_window.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

#include "base/interface_texts.h"
#include "base/shared_state.h"
#include "settings/settings_store.h"
#include "toolkit/toolkit.h"
#include "ui/child_windows.h"

namespace brindle::ui {

namespace {

using windows::CheckCell;
using windows::CheckColumn;
using windows::CheckWindowModel;

// File names and CP1251 texts need different decoders, so each piece is converted by its own flag
// before pieces are joined.
QString Shown(const CheckCell& cell)
{
    return cell.FileName ? toolkit::FromFileName(cell.Text) : toolkit::FromCp1251(cell.Text);
}

QString LineText(const windows::CheckRow& row)
{
    QString text;
    for (const CheckCell& piece : CheckWindowModel::Line(row, toolkit::InterfaceTexts()))
        text += Shown(piece);
    return text;
}

}  // namespace

// Keeps rows in the order given and sorts only order, a permutation of their positions: order[v]
// is the row shown at line v. With order {2, 0, 1} the top line shows rows[2]. Both vectors must
// have the same length, which is why Reset() fills them together.
class CheckTable::Model : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent) const override
    {
        // The table is flat: a valid parent is a cell, and cells have no children.
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : windows::kCheckColumns;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount({}))
            return {};
        const windows::CheckRow& row = rows[order[static_cast<std::size_t>(index.row())]];
        if (role == Qt::DisplayRole)
            return Shown(CheckWindowModel::Cell(row, static_cast<CheckColumn>(index.column()),
                                                toolkit::InterfaceTexts()));
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
            return LineText(row);
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= windows::kCheckColumns)
            return {};
        return toolkit::FromCp1251(
            CheckWindowModel::Header(static_cast<CheckColumn>(section), toolkit::InterfaceTexts()));
    }

    void sort(int column, Qt::SortOrder sortOrder) override
    {
        column_ = column;
        order_ = sortOrder;
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Taken after the signal above, because the selection model turns its selection into
        // persistent indexes in answer to it; taken earlier, the list would miss them.
        const QModelIndexList before = persistentIndexList();
        std::vector<std::size_t> viewRowOf(rows.size());
        // Order() overwrites order, and the old one is still needed to tell which row each index
        // named.
        std::vector<std::size_t> old = order;
        Order();
        for (std::size_t v = 0; v < order.size(); ++v)
            viewRowOf[order[v]] = v;
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& index : before) {
            const std::size_t row = old[static_cast<std::size_t>(index.row())];
            after.push_back(this->index(static_cast<int>(viewRowOf[row]), index.column()));
        }
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // The column and direction last sorted by are kept, so new rows appear in the order the user
    // chose.
    void Reset(const std::vector<windows::CheckRow>& shown)
    {
        beginResetModel();
        rows = shown;
        Order();
        endResetModel();
    }

    // The rows as the model lists them, and their order on screen.
    std::vector<windows::CheckRow> rows;
    std::vector<std::size_t> order;

private:
    void Order()
    {
        // Starts from the list's own order each time, not from the last sort, so that equal keys
        // fall back to that order and column -1 restores it.
        order.resize(rows.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        if (column_ < 0 || column_ >= windows::kCheckColumns)
            return;
        // The keys made once, not at every comparison: 32000 rows sort at once.
        std::vector<windows::CheckSortKey> keys;
        keys.reserve(rows.size());
        for (const windows::CheckRow& row : rows)
            keys.push_back(CheckWindowModel::SortKey(row, static_cast<CheckColumn>(column_)));
        const bool descending = order_ == Qt::DescendingOrder;
        // Descending swaps the operands instead of reversing the result, so equal keys keep the
        // list's order both ways: keys 5, 7, 5 give 0, 2, 1 ascending and 1, 0, 2 descending.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return descending ? keys[b] < keys[a] : keys[a] < keys[b];
        });
    }

    int column_ = -1;  // none: as the model lists them
    Qt::SortOrder order_ = Qt::AscendingOrder;
};

// The model is made a child of the table, which therefore deletes it.
CheckTable::CheckTable(QWidget* parent) : QTableView(parent), model_(new Model(this))
{
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    // One height for every row: no row is measured, however many there are.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setHighlightSections(false);
    // Unsorted until the user clicks a header: worst first, as the check lists them.
    horizontalHeader()->setSortIndicatorClearable(true);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorts at once by the section the indicator shows, so the indicator has to be set to
    // none before this.
    setSortingEnabled(true);
    connect(this, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { emit DoubleClicked(ModelRow(index.row())); });
}

void CheckTable::SetRows(const std::vector<windows::CheckRow>& rows, int current)
{
    model_->Reset(rows);
    resizeColumnsToContents();
    // Translated only after Reset(), which may have put the row on another line. A row that is not
    // in the list gives -1 and leaves the table without a current row.
    const int view = ViewRow(current);
    if (view < 0) {
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    const QModelIndex index = model_->index(view, 0);
    // NoUpdate makes the row current without selecting it; the view's own setCurrentIndex() would
    // select it too.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index);
    setFocus(Qt::OtherFocusReason);
}

int CheckTable::Count() const { return model_->rowCount({}); }

int CheckTable::ViewRow(int row) const
{
    for (std::size_t v = 0; v < model_->order.size(); ++v) {
        if (static_cast<int>(model_->order[v]) == row)
            return static_cast<int>(v);
    }
    return -1;
}

int CheckTable::ModelRow(int viewRow) const
{
    if (viewRow < 0 || viewRow >= Count())
        return -1;
    return static_cast<int>(model_->order[static_cast<std::size_t>(viewRow)]);
}

int CheckTable::CurSel() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? ModelRow(current.row()) : -1;
}

std::vector<int> CheckTable::SelItems() const
{
    std::vector<int> rows;
    for (const auto& range : selectionModel()->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(ModelRow(r));
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void CheckTable::focusInEvent(QFocusEvent* event)
{
    // Qt makes the first row current when a view without one gets the focus; the table
    // keeps none, as the list boxes do.
    const bool hadCurrent = currentIndex().isValid();
    QTableView::focusInEvent(event);
    if (!hadCurrent && currentIndex().isValid())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

CheckWindow::CheckWindow(ChildWindows& children)
    : Dialog(res::Template(125)), children_(children), model_(*this, children.Session())
{
    // Must come before the connections below: List() looks this control up as a CheckTable.
    ReplaceControl(CheckId::List, new CheckTable(this));
    connect(this, &Dialog::ButtonClicked, this, [this](int id) {
        switch (id) {
            case CheckId::Open: model_.Open(List()->CurSel()); break;
            case CheckId::Delete: model_.Delete(List()->SelItems()); break;
            case CheckId::Rename: model_.Rename(List()->SelItems()); break;
            case CheckId::RenameBack: model_.RenameBack(List()->SelItems()); break;
            case CheckId::Cancel: model_.Escape(); break;
            default: break;
        }
    });
    connect(List(), &CheckTable::DoubleClicked, this, [this](int row) { model_.Open(row); });
    poll_.setInterval(kPollPeriodMs);
    connect(&poll_, &QTimer::timeout, this, [this] {
        if (!model_.Poll())
            poll_.stop();
    });
}

CheckTable* CheckWindow::List() const { return ControlAs<CheckTable>(CheckId::List); }

int CheckWindow::exec()
{
    SetUp();
    // Dialog::exec() blocks, so the call is queued here and runs once the modal loop is turning.
    QTimer::singleShot(0, this, [this] { BringToForeground(); });
    return Dialog::exec();
}

void CheckWindow::SetUp()
{
    SetItemText(CheckId::Open, Text(children_.Session().Shared, TextId::Open));
    SetItemText(CheckId::Delete, Text(children_.Session().Shared, TextId::Delete));
    SetItemText(CheckId::Rename, Text(children_.Session().Shared, TextId::Rename));
    SetItemText(CheckId::RenameBack, Text(children_.Session().Shared, TextId::RenameBack));
    model_.Start();
    // Started after the model, so that the first tick polls a check already begun.
    poll_.start();
}

// Escape is caught here because QDialog would turn it into reject(), which takes the model's
// CloseBox() path instead of Escape(). With a modifier held, both keys go to the base class.
void CheckWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        model_.Escape();
        return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        model_.Delete(List()->SelItems());
        return;
    }
    Dialog::keyPressEvent(event);
}

// The base reject() is not called, so the window stays open unless the model calls CloseWindow().
void CheckWindow::reject() { model_.CloseBox(); }

// While running, 40 makes the title end in " 40%". Once ShowRunning(false) has restored the plain
// title, a further call moves only the bar.
void CheckWindow::ShowProgress(int percent)
{
    ControlAs<QProgressBar>(CheckId::Progress)->setValue(percent);
    // In the title too, where it shows while the window is minimised.
    if (running_)
        SetTitle(Text(children_.Session().Shared, TextId::CheckTitle) + " " +
                 std::to_string(percent) + "%");
}

void CheckWindow::ShowStatus(const std::vector<CheckCell>& status)
{
    QString text;
    for (const CheckCell& piece : status)
        text += Shown(piece);
    auto* label = ControlAs<QLabel>(CheckId::Status);
    label->setText(text);
    label->setToolTip(text);  // a long directory's end may not fit the line
}

bool CheckWindow::Confirm(const std::string& questionCp1251)
{
    return toolkit::AskYesNo(this, questionCp1251);
}

void CheckWindow::ShowRows(const std::vector<windows::CheckRow>& rows, int current)
{
    List()->SetRows(rows, current);
}

int CheckWindow::CurrentRow() const { return List()->CurSel(); }

// Resetting the title also removes the last percentage. The Cancel button stays enabled in both
// states and only changes its label, while the four buttons that act on rows are off during the
// run.
void CheckWindow::ShowRunning(bool running)
{
    running_ = running;
    SetTitle(Text(children_.Session().Shared, TextId::CheckTitle));
    SetItemText(CheckId::Cancel,
                Text(children_.Session().Shared, running ? TextId::Cancel : TextId::Close));
    for (int id : {CheckId::Open, CheckId::Delete, CheckId::Rename, CheckId::RenameBack})
        Control(id)->setEnabled(!running);
}

// Blocks until the TIC window closes; the window is destroyed on return.
void CheckWindow::OpenTicWindow(const std::string& ticName)
{
    auto tic = children_.CreateTicWindow(ticName);
    toolkit::RunModalChild(this, *tic);
}

// Calls done() directly, because reject() is overridden to ask the model and would lead back there
// instead of closing. The timer is stopped first so that no tick polls after the close.
void CheckWindow::CloseWindow()
{
    poll_.stop();
    Dialog::done(QDialog::Rejected);
}

}  // namespace brindle::ui
