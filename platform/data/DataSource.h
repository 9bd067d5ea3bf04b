#pragma once

#include "data/DataLink.h"

#include <string>
#include <vector>

class TDataSet;

// Joins a dataset to its data-aware controls' links. Either side may be destroyed first.
class TDataSource {
public:
    TDataSource() = default;
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    TDataSet* DataSet() const { return dataSet_; }
    // Tells every link ActiveChanged when the dataset changes.
    void SetDataSet(TDataSet* dataSet);

    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);
    const std::vector<TDataLink*>& Links() const { return links_; }

private:
    friend class TDataSet;
    friend class TDataLink;
    std::string name_;
    TDataSet* dataSet_ = nullptr;
    std::vector<TDataLink*> links_;
};
