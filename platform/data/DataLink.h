#pragma once

class TDataSet;
class TDataSource;
class TField;

// What a data-aware control hears of its dataset, through a data source. Nothing reaches a link
// while the dataset's controls are disabled; the last enabling sends what is due at once.
class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source);
    // The source's dataset, or nullptr.
    TDataSet* DataSet() const;
    // The dataset is there and open.
    bool Active() const;

    // The dataset opened or closed, or the source got another dataset.
    virtual void ActiveChanged() {}
    // Inactive, browse, edit or insert: the state changed.
    virtual void StateChanged() {}
    // Records were added or removed, or the table was read anew: show it again.
    virtual void DataSetChanged() {}
    // The current record moved.
    virtual void DataSetScrolled() {}
    // The current record's values were edited: the field, or nullptr for all of them.
    virtual void RecordChanged(TField* /*field*/) {}

private:
    friend class TDataSource;
    TDataSource* dataSource_ = nullptr;
};
