#pragma once

#include <QTableView>
#include <memory>

class TDataSource;
class TDataSet;
class DBGridModel;

// The data-aware grid: shows the dataset of its data source, one column per field object titled
// with the field's name, one row per record, blank while the dataset is closed. The view holds
// only the records that fit it; its vertical scroll bar spans the whole table and moves that
// window, so the grid's memory does not grow with the table. The current row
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

    // Vertically the window moves so that the index's record is wholly shown as the hint asks.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    class Link;
    void Relink();
    // Moves the window so that the dataset's current record is wholly shown.
    void FollowDataSet();
    // Shows the lines from `top` on (kept within the table); an open editor is closed first,
    // handing its text over when `commitEditor`.
    void MoveWindow(int top, bool commitEditor);
    void ScrollBarMoved(int value);
    void UpdateScrollBar();
    // The view's current index on the current record's row, or none while it is outside.
    void ShowCurrentIndex();
    void ScrollHorizontallyTo(const QModelIndex& index);
    void CloseEditor(bool commit);
    // Rows wholly shown, and rows shown at all (the last may be cut).
    int FullRows() const;
    int WindowCapacity() const;
    void RefreshCapacityLater();
    void ApplyMetrics();
    void SizeColumns();
    // The user changed the text of a cell: the dataset goes into edit state.
    void StartEditing();
    // Ends the pending edit of the record being left and moves the dataset to the record.
    void MoveDataSetTo(int recNo);

    DBGridModel* model_;
    std::unique_ptr<Link> link_;
    bool following_ = false;
    // The base class scrolls to a new current index itself; the grid scrolls once it has moved
    // the dataset there.
    bool inBaseCurrentChanged_ = false;
    bool settingBar_ = false;
    bool capacityPending_ = false;
    int column_ = 0;
};
