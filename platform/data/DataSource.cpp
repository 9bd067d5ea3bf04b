/*
 * Connects one dataset to a list of links and tells the links when that connection changes; the
 * pointers on both sides are kept in step, and none of the objects is owned here.
 */
#include "data/DataSource.h"

#include "data/DataSet.h"

#include <algorithm>

TDataSource::~TDataSource() {
    SetDataSet(nullptr);
    for (TDataLink* link : links_)
        link->dataSource_ = nullptr;
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_)
        return;
    if (dataSet_)
        std::erase(dataSet_->sources_, this);
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->sources_.push_back(this);
    // A copy, so that a link which adds or removes links while being told does not upset the loop.
    const std::vector<TDataLink*> links = links_;
    for (TDataLink* link : links)
        link->ActiveChanged();
}

void TDataSource::AddLink(TDataLink* link) {
    if (!link || link->dataSource_ == this)
        return;
    if (link->dataSource_)
        link->dataSource_->RemoveLink(link);
    links_.push_back(link);
    link->dataSource_ = this;
    if (link->Active())
        link->ActiveChanged();
}

void TDataSource::RemoveLink(TDataLink* link) {
    if (!link || link->dataSource_ != this)
        return;
    // Read before dataSource_ is cleared, as the answer can differ afterwards.
    const bool wasActive = link->Active();
    std::erase(links_, link);
    link->dataSource_ = nullptr;
    if (wasActive)
        link->ActiveChanged();
}
