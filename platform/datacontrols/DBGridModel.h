#pragma once

#include "data/FieldTypes.h"
#include "datacontrols/RowPageCache.h"

#include <QAbstractTableModel>
#include <QString>
#include <vector>

class TDataSet;

// What the grid keeps of a field object for its column: copies only, since the dataset may free
// its own fields at a closing that the grid hears of later (its controls disabled).
struct GridColumn {
    QString Title;
    TFieldType Type = ftUnknown;
    int Size = 0;
    bool operator==(const GridColumn&) const = default;
};

// The grid's table model over a dataset: one column per field object, and rows for a window of
// the dataset's lines only, so that the view keeps nothing per record of the table. The lines are
// the records in order and, while a record is being inserted, one more line for it at its place;
// the window shows the lines from Top() on, as many as fit the view (SetWindow). Records are read
// from the dataset in pages as the view asks for them and kept in a bounded cache. The model
// follows the dataset only when told (Sync...): while the dataset's controls are disabled it shows
// what it showed before and reads nothing.
class DBGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int PageSize = 128;
    static constexpr int MaxPages = 8;

    explicit DBGridModel(QObject* parent = nullptr);

    // The dataset to show, or null; shown as it stands (SyncAll).
    void SetDataSet(TDataSet* dataSet);
    TDataSet* DataSet() const { return dataSet_; }
    // The dataset is open and its controls enabled: records may be read and changed.
    bool Live() const;

    // Takes the dataset anew: fields, record count, state and current record; the records are
    // read again when contentsChanged. Resets the model only when the columns change, so column
    // widths survive.
    void SyncAll(bool contentsChanged = true);
    // The current record moved.
    void SyncCurrent();
    // The current record's values changed (being edited).
    void SyncCurrentRecord();

    // Shows `capacity` lines (fewer at the end) from line `top` on.
    void SetWindow(int top, int capacity);
    int Top() const { return top_; }
    int Capacity() const { return capacity_; }
    // Every line: the records, and the one being inserted.
    int Lines() const { return recordCount_ + (insertLine_ >= 0 ? 1 : 0); }
    // The current record's line, -1 when there is none (closed or empty).
    int CurrentLine() const { return currentLine_; }
    // The record number (from 1) the line shows; 0 for the inserted line.
    int RecNoOfLine(int line) const;
    // The window row that shows the line, -1 when it is outside the window.
    int RowOfLine(int line) const;

    // The row of the current record, -1 when there is none or it is outside the window.
    int CurrentRow() const { return RowOfLine(currentLine_); }
    // The record number (from 1) the row shows; 0 for the inserted row.
    int RecNoOfRow(int row) const;
    const GridColumn& ColumnOf(int column) const { return columns_[column]; }
    // The dataset's field object of the column while the model is Live(), else nullptr.
    TField* FieldOfColumn(int column) const;
    // How many pages of records are held now, and how many were read since the model was made.
    int CachedPages() const { return cache_.PageCount(); }
    long long PagesRead() const { return pagesRead_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Puts the value into the field of the current record, taking the dataset into edit state
    // first. Failures go to the application's error box; the result is then false.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    const RowPageCache::Page* Fetch(int page) const;
    QString CellText(int row, int column) const;
    void SetCurrentLine(int line);
    // Sets the row count for the window; every row is told anew when `shown` changed.
    void UpdateRows(bool shownChanged);

    TDataSet* dataSet_ = nullptr;
    std::vector<GridColumn> columns_;
    int rows_ = 0;
    int top_ = 0;
    int capacity_ = 1;
    int recordCount_ = 0;
    int insertLine_ = -1;
    int currentLine_ = -1;
    int state_ = 0;
    mutable RowPageCache cache_{MaxPages};
    mutable long long pagesRead_ = 0;
};
