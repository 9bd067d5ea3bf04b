#pragma once

#include "datacontrols/RowPageCache.h"

#include <QAbstractTableModel>
#include <QString>
#include <vector>

class TDataSet;
class TField;

// The grid's table model over a dataset: one column per field object, one row per record, and
// while a record is being inserted one more row for it. Records are read from the dataset in
// pages as the view asks for them and kept in a bounded cache, so a large table is never loaded
// whole. The model follows the dataset only when told (Sync...): while the dataset's controls are
// disabled it shows what it showed before and reads nothing.
class DBGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int PageSize = 128;
    static constexpr int MaxPages = 32;

    explicit DBGridModel(QObject* parent = nullptr);

    // The dataset to show, or null; shown as it stands (SyncAll).
    void SetDataSet(TDataSet* dataSet);
    TDataSet* DataSet() const { return dataSet_; }

    // Takes the dataset anew: fields, record count, state and current record; the records are
    // read again when contentsChanged. Resets the model only when the columns change, so column
    // widths and the scroll position survive.
    void SyncAll(bool contentsChanged = true);
    // The current record moved.
    void SyncCurrent();
    // The current record's values changed (being edited).
    void SyncCurrentRecord();

    // The row of the current record, -1 when there is none (closed or empty).
    int CurrentRow() const { return currentRow_; }
    // The row of the record being inserted, -1 when none is.
    int InsertRow() const { return insertRow_; }
    // The record number (from 1) the row shows; 0 for the inserted row.
    int RecNoOfRow(int row) const;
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

signals:
    // The current row or its state mark changed (after SyncAll or SyncCurrent).
    void currentRowChanged(int row);

private:
    bool Live() const;
    const RowPageCache::Page* Fetch(int page) const;
    QString CellText(int row, int column) const;
    void SetCurrentRow(int row);

    TDataSet* dataSet_ = nullptr;
    std::vector<TField*> fields_;
    std::vector<QString> titles_;
    int rows_ = 0;
    int recordCount_ = 0;
    int insertRow_ = -1;
    int currentRow_ = -1;
    int state_ = 0;
    mutable RowPageCache cache_{PageSize, MaxPages};
    mutable long long pagesRead_ = 0;
};
