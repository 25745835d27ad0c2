#include "toolkit/list_box.h"

#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QStyle>

#include <algorithm>
#include <unordered_map>

#include "base/text.h"
#include "toolkit/toolkit.h"

namespace brindle::toolkit {
namespace {

constexpr std::size_t kLayoutBatch = 8192;

}  // namespace

class ListBox::Model : public QAbstractListModel {
public:
    using QAbstractListModel::beginInsertRows;
    using QAbstractListModel::beginRemoveRows;
    using QAbstractListModel::beginResetModel;
    using QAbstractListModel::endInsertRows;
    using QAbstractListModel::endRemoveRows;
    using QAbstractListModel::endResetModel;
    explicit Model(ListBox* owner) : QAbstractListModel(owner), owner_(owner) {}

    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(raw.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= static_cast<int>(raw.size()))
            return {};
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return owner_->Shown(raw[static_cast<std::size_t>(index.row())]);
        if (role == Qt::UserRole) {
            const std::string& r = raw[static_cast<std::size_t>(index.row())];
            return QByteArray(r.data(), static_cast<qsizetype>(r.size()));
        }
        return {};
    }

    // Only the raw bytes are kept: the shown text is made when a row is drawn, so that
    // filling the list with tens of thousands of entries converts none of them.
    std::vector<std::string> raw;

private:
    const ListBox* owner_;
};

ListBox::ListBox(QWidget* parent) : QListView(parent), model_(new Model(this))
{
    setModel(model_);
    setUniformItemSizes(true);
    setBatchSize(static_cast<int>(kLayoutBatch));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Long entries and the separator lines are cut at the right edge, as in a Windows
    // list box, not ellipsised; the tooltip shows them whole.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideNone);
    connect(this, &QListView::doubleClicked, this,
            [this](const QModelIndex& index) { emit DoubleClicked(index.row()); });
}

void ListBox::FitToWholeRows()
{
    const int frame = 2 * frameWidth();
    const int row = fontMetrics().height() +
                    2 * style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, this);
    if (row <= 0 || height() <= frame + row)
        return;
    const int rows = (height() - frame) / row;
    resize(width(), frame + rows * row);
}

QString ListBox::Shown(const std::string& raw) const
{
    return display_ == Display::FileName ? FromFileName(raw) : FromCp1251(raw);
}

void ListBox::ResetContent()
{
    model_->beginResetModel();
    model_->raw.clear();
    model_->endResetModel();
}

void ListBox::AddStrings(std::vector<std::string> texts)
{
    if (texts.empty())
        return;
    if (sorted_) {
        // The same order as placing each one in turn after its equals, in one sort.
        std::vector<std::string> all = std::move(model_->raw);
        all.reserve(all.size() + texts.size());
        for (auto& t : texts)
            all.push_back(std::move(t));
        std::stable_sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) {
            return CompareFoldingAscii(a, b) < 0;
        });
        model_->beginResetModel();
        model_->raw = std::move(all);
        model_->endResetModel();
        return;
    }
    const int first = Count();
    // The view lays out every row before it first shows a list (320000 rows take it
    // 25 ms): the list box's first fill, when long, is laid out a batch at a time
    // instead, the first batch before it shows and the rest as the events allow. Every
    // later fill is laid out whole, so that a row made current far down is in place to
    // be scrolled to.
    setLayoutMode(!filled_ && texts.size() > kLayoutBatch ? QListView::Batched
                                                          : QListView::SinglePass);
    filled_ = true;
    model_->beginInsertRows(QModelIndex(), first, first + static_cast<int>(texts.size()) - 1);
    if (model_->raw.empty()) {
        model_->raw = std::move(texts);  // a first fill (32000 names, say) moves nothing
    } else {
        model_->raw.reserve(model_->raw.size() + texts.size());
        for (auto& t : texts)
            model_->raw.push_back(std::move(t));
    }
    model_->endInsertRows();
}

void ListBox::AddString(std::string text)
{
    int row = Count();
    if (sorted_) {
        const auto it = std::upper_bound(model_->raw.begin(), model_->raw.end(), text,
                                         [](const std::string& a, const std::string& b) {
                                             return CompareFoldingAscii(a, b) < 0;
                                         });
        row = static_cast<int>(it - model_->raw.begin());
    }
    model_->beginInsertRows(QModelIndex(), row, row);
    model_->raw.insert(model_->raw.begin() + row, std::move(text));
    model_->endInsertRows();
}

int ListBox::Count() const { return static_cast<int>(model_->raw.size()); }

std::string ListBox::Text(int row) const
{
    if (row < 0 || row >= Count())
        return {};
    return model_->raw[static_cast<std::size_t>(row)];
}

int ListBox::SelCount() const { return static_cast<int>(selectionModel()->selectedRows().size()); }

std::vector<int> ListBox::SelItems() const
{
    std::vector<int> rows;
    for (const auto& range : selectionModel()->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int ListBox::CurSel() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void ListBox::SetCurSel(int row)
{
    // In a list of several selections, making an entry current leaves the selection as
    // the user made it: nothing the user did not choose is ever selected, so no Delete
    // can take it.
    const bool extended = selectionMode() == QAbstractItemView::ExtendedSelection;
    if (row < 0 || row >= Count()) {
        // No entry current: nor holding the focus mark, so that the first Down or Home
        // makes row 0 current.
        if (extended)
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        else
            selectionModel()->clear();
        return;
    }
    const QModelIndex index = model_->index(row, 0);
    selectionModel()->setCurrentIndex(
        index, extended ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
    setFocus(Qt::OtherFocusReason);
}

void ListBox::MoveCurrent(int row)
{
    if (row < 0 || row >= Count()) {
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    const QModelIndex index = model_->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index);
    setFocus(Qt::OtherFocusReason);
}

void ListBox::focusInEvent(QFocusEvent* event)
{
    // Qt makes the first row current when a view without a current row gets the focus;
    // a list box that has none keeps none.
    const bool hadCurrent = currentIndex().isValid();
    QListView::focusInEvent(event);
    if (!hadCurrent && currentIndex().isValid())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

int ListBox::FindStringExact(std::string_view text) const
{
    for (std::size_t i = 0; i < model_->raw.size(); ++i) {
        if (EqualsFoldingAscii(model_->raw[i], text))
            return static_cast<int>(i);
    }
    return -1;
}

int ListBox::FindStringSameBytes(std::string_view text) const
{
    for (std::size_t i = 0; i < model_->raw.size(); ++i) {
        if (model_->raw[i] == text)
            return static_cast<int>(i);
    }
    return -1;
}

void ListBox::DeleteRows(const std::vector<int>& rows)
{
    std::vector<char> gone(model_->raw.size(), 0);
    bool any = false;
    for (int r : rows) {
        if (r >= 0 && r < Count()) {
            gone[static_cast<std::size_t>(r)] = 1;
            any = true;
        }
    }
    if (!any)
        return;
    const int current = CurSel();
    int newCurrent = -1;
    std::vector<std::string> raw;
    raw.reserve(model_->raw.size());
    for (std::size_t i = 0; i < model_->raw.size(); ++i) {
        if (static_cast<int>(i) == current)
            newCurrent = static_cast<int>(raw.size());
        if (gone[i])
            continue;
        raw.push_back(std::move(model_->raw[i]));
    }
    model_->beginResetModel();
    model_->raw.swap(raw);
    model_->endResetModel();
    selectionModel()->clear();
    if (newCurrent >= Count())
        newCurrent = Count() - 1;
    if (newCurrent >= 0)
        MoveCurrent(newCurrent);
}

}  // namespace brindle::toolkit
