/*
 * Presents a dataset to a table view as a window of rows starting at top_, while the record texts
 * are read in pages and held in a cache. SyncAll takes over the dataset's fields, state and record
 * count, and SetWindow moves or resizes the window; both pass through UpdateRows, which announces
 * the change to the view. Three countings meet here: rows within the window from 0, lines of the
 * whole table from 0, and the dataset's record numbers from 1. An insert in progress takes a line
 * of its own that has no record number.
 */
#include "datacontrols/DBGridModel.h"

#include "data/DataSet.h"
#include "data/Field.h"
#include "datacontrols/Guard.h"
#include "runtime/Cp1252.h"

#include <algorithm>

DBGridModel::DBGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// A null dataset is allowed: SyncAll then finds nothing active and leaves the model without
// columns or records.
void DBGridModel::SetDataSet(TDataSet* dataSet) {
    dataSet_ = dataSet;
    SyncAll();
}

bool DBGridModel::Live() const {
    return dataSet_ && dataSet_->Active() && !dataSet_->ControlsDisabled();
}

// The new values are worked out in locals first, because placing the insert line and detecting
// changes both need the previous state_, insertLine_, currentLine_ and recordCount_.
void DBGridModel::SyncAll(bool contentsChanged) {
    const bool active = dataSet_ && dataSet_->Active();
    std::vector<GridColumn> columns;
    if (active) {
        for (const TField* field : dataSet_->Fields())
            columns.push_back(
                {Cp1252ToQString(field->FieldName()), field->DataType(), field->Size()});
    }
    const int state = active ? dataSet_->State() : dsInactive;
    const int recordCount = active ? dataSet_->RecordCount() : 0;

    int insertLine = -1;
    if (state == dsInsert) {
        if (state_ == dsInsert && insertLine_ >= 0)
            insertLine = insertLine_;
        else if (dataSet_->Eof() || currentLine_ < 0)
            insertLine = recordCount; // appended: at the end
        else
            insertLine = currentLine_; // inserted: before the record that was current
        insertLine = std::clamp(insertLine, 0, recordCount);
    }
    // A new line for an insert moves the lines below it.
    const bool moved = insertLine != insertLine_ || recordCount != recordCount_;

    if (contentsChanged)
        cache_.Clear();
    // Different columns make every cached row and the view's own layout stale, so the whole model
    // is reset. The members change between the begin and end calls, as Qt requires.
    if (columns != columns_) {
        cache_.Clear();
        beginResetModel();
        columns_ = std::move(columns);
        recordCount_ = recordCount;
        insertLine_ = insertLine;
        state_ = state;
        top_ = std::clamp(top_, 0, std::max(0, Lines() - 1));
        rows_ = std::clamp(Lines() - top_, 0, capacity_);
        endResetModel();
    } else {
        recordCount_ = recordCount;
        insertLine_ = insertLine;
        state_ = state;
        // The table may have shrunk, so the window's first line is pulled back to one that still
        // exists, or to 0 when there is none.
        top_ = std::clamp(top_, 0, std::max(0, Lines() - 1));
        // Only when something was read anew: the view hands changed data to open editors too,
        // and an editor being typed into must keep its text.
        UpdateRows(contentsChanged || moved);
    }
    SyncCurrent();
}

void DBGridModel::SetWindow(int top, int capacity) {
    capacity = std::max(1, capacity);
    top = std::clamp(top, 0, std::max(0, Lines() - 1));
    if (top == top_ && capacity == capacity_)
        return;
    // A new capacity alone adds or removes rows at the end and leaves the others as they were, so
    // only a moved top makes the shown rows change.
    const bool moved = top != top_;
    top_ = top;
    capacity_ = capacity;
    UpdateRows(moved);
}

void DBGridModel::UpdateRows(bool shownChanged) {
    // Rows come and go at the end of the window; what each row shows is read anew.
    const int rows = std::clamp(Lines() - top_, 0, capacity_);
    // rows_ must change between the begin and end calls, since the view asks rowCount for it.
    // Going from 20 rows to 15 removes rows 15 to 19.
    if (rows > rows_) {
        beginInsertRows(QModelIndex(), rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginRemoveRows(QModelIndex(), rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
    // With no row or no column there is no valid index to name as a corner of the changed area.
    if (shownChanged && rows_ > 0 && !columns_.empty()) {
        emit dataChanged(index(0, 0), index(rows_ - 1, columnCount() - 1));
        emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
    }
}

void DBGridModel::SyncCurrent() {
    int line = -1;
    if (dataSet_ && dataSet_->Active()) {
        if (insertLine_ >= 0)
            line = insertLine_;
        else if (const int recNo = dataSet_->RecNo(); recNo > 0)
            line = std::min(recNo, recordCount_) - 1;
    }
    SetCurrentLine(line);
}

// The row is asked for before and after the change, so that the old mark is wiped and the new one
// drawn. The signals go out even when the row stays the same, because the mark also depends on
// state_.
void DBGridModel::SetCurrentLine(int line) {
    const int old = CurrentRow();
    currentLine_ = line;
    const int row = CurrentRow();
    if (old >= 0)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0)
        emit headerDataChanged(Qt::Vertical, row, row);
}

void DBGridModel::SyncCurrentRecord() {
    if (const int row = CurrentRow(); row >= 0 && !columns_.empty())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int DBGridModel::RecNoOfLine(int line) const {
    if (line < 0 || line >= Lines() || line == insertLine_)
        return 0;
    return insertLine_ >= 0 && line > insertLine_ ? line : line + 1;
}

// Gives -1 for a line that the window does not show at present.
int DBGridModel::RowOfLine(int line) const {
    if (line < 0)
        return -1;
    const int row = line - top_;
    return row >= 0 && row < rows_ ? row : -1;
}

int DBGridModel::RecNoOfRow(int row) const {
    if (row < 0 || row >= rows_)
        return 0;
    return RecNoOfLine(top_ + row);
}

// The column is checked against the dataset's fields as well as columns_, because the field list
// may have changed since the last sync.
TField* DBGridModel::FieldOfColumn(int column) const {
    if (!Live() || column < 0 || column >= static_cast<int>(columns_.size()) ||
        column >= static_cast<int>(dataSet_->Fields().size()))
        return nullptr;
    return dataSet_->Fields()[column];
}

int DBGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int DBGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

const RowPageCache::Page* DBGridModel::Fetch(int page) const {
    if (const auto* held = cache_.Find(page))
        return held;
    // Nothing is stored while the dataset is closed or its controls are disabled, so the page is
    // still read once the model is live again.
    if (!Live())
        return nullptr;
    // Pages count from 0 and records from 1. If PageSize were 50, page 2 of 120 records would
    // start at record 101 and ask for only the 20 that remain.
    const int first = page * PageSize + 1;
    const int count = std::min(PageSize, recordCount_ - first + 1);
    RowPageCache::Page rows;
    try {
        const auto texts = dataSet_->ReadRecordTexts(first, count);
        rows.reserve(texts.size());
        for (const auto& record : texts) {
            RowPageCache::Row row;
            row.reserve(record.size());
            for (const auto& text : record)
                row.push_back(Cp1252ToQString(text));
            rows.push_back(std::move(row));
        }
    } catch (...) {
        // Held as a blank page, so that painting does not ask again and again; the next
        // change of the dataset reads it anew.
        rows.clear();
        ReportLater(std::current_exception());
    }
    // Failed reads are counted too.
    ++pagesRead_;
    return &cache_.Store(page, std::move(rows));
}

QString DBGridModel::CellText(int row, int column) const {
    if (top_ + row == currentLine_ && (state_ == dsEdit || state_ == dsInsert)) {
        // The record being edited shows its values as they stand in its fields.
        TField* field = FieldOfColumn(column);
        if (!field)
            return {};
        try {
            return Cp1252ToQString(field->AsString());
        } catch (...) {
            // This runs while the view paints, so a field that cannot give its text shows as blank
            // instead of raising.
            return {};
        }
    }
    const int recNo = RecNoOfLine(top_ + row);
    if (recNo <= 0)
        return {};
    const auto* page = Fetch((recNo - 1) / PageSize);
    if (!page)
        return {};
    // A page can hold fewer rows or columns than asked for, and a failed one holds none, so both
    // positions are checked before use.
    const std::size_t inPage = (recNo - 1) % PageSize;
    if (inPage >= page->size() || column >= static_cast<int>((*page)[inPage].size()))
        return {};
    return (*page)[inPage][column];
}

QVariant DBGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_ || index.column() >= columnCount())
        return {};
    // Display and edit share one text: an editor opens with what the cell shows, and setData can
    // tell an unchanged text by comparing with it.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return CellText(index.row(), index.column());
    return {};
}

QVariant DBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal) {
        if (section >= 0 && section < static_cast<int>(columns_.size()))
            return columns_[section].Title;
        return {};
    }
    // The row header marks the current record: an arrow while browsing, a cursor bar while
    // editing, a star for the record being inserted.
    if (section != CurrentRow())
        return QString();
    switch (state_) {
    case dsEdit:
        return QStringLiteral("I");
    case dsInsert:
        return QStringLiteral("*");
    default:
        return QStringLiteral("\u25B6");
    }
}

Qt::ItemFlags DBGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // While the dataset is closed or its controls are disabled, cells can be selected but no
    // editor opens.
    if (Live())
        flags |= Qt::ItemIsEditable;
    return flags;
}

// Only the current row is accepted, since the text goes into the fields of the dataset's current
// record; a text meant for another row would land in the wrong record.
bool DBGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !Live() || index.row() != CurrentRow())
        return false;
    TField* field = FieldOfColumn(index.column());
    if (!field)
        return false;
    const QString text = value.toString();
    // An editor closed without a change leaves the record as it is, in browse state.
    if (text == CellText(index.row(), index.column()))
        return true;
    TDataSet* dataSet = dataSet_;
    return RunGuarded([&] {
        // Edit is called only from browse state, because a record being edited or inserted already
        // takes changes. It comes before the field is set, so that the new text belongs to the
        // edit.
        if (dataSet->State() == dsBrowse)
            dataSet->Edit();
        field->SetAsString(QStringToCp1252(text));
    });
}
