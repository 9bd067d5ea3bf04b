#pragma once

#include <QTableView>
#include <memory>

class TDataSource;
class TDataSet;
class DBGridModel;

// The data-aware grid: shows the dataset of its data source, one column per field object titled
// with the field's name, one row per record, blank while the dataset is closed. The current row
// and the dataset's current record follow each other; an edited cell puts the dataset into edit
// state, and leaving the row posts the record. While the dataset's controls are disabled the grid
// stands still and catches up at the last enabling.
class TDBGrid : public QTableView {
    Q_OBJECT

public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);

    DBGridModel* GridModel() const { return model_; }

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void changeEvent(QEvent* event) override;

private:
    class Link;
    void Relink();
    void FollowDataSet();
    void ApplyMetrics();
    void SizeColumns();
    // The user changed the text of a cell: the dataset goes into edit state.
    void StartEditing();
    // Ends the pending edit of the row being left and moves the dataset to the row's record.
    void MoveDataSetTo(int row);

    DBGridModel* model_;
    std::unique_ptr<Link> link_;
    bool following_ = false;
};
