/*
 * Ties a link to at most one data source and finds the dataset through it, so a link without a
 * source counts as inactive. A change of source leaves the old one before it joins the new one.
 */
#include "data/DataLink.h"

#include "data/DataSet.h"
#include "data/DataSource.h"

#include <algorithm>

TDataLink::~TDataLink() {
    // No ActiveChanged here: the derived control is already gone.
    if (dataSource_)
        std::erase(dataSource_->links_, this);
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == dataSource_)
        return;
    if (dataSource_)
        dataSource_->RemoveLink(this);
    if (source)
        source->AddLink(this);
}

TDataSet* TDataLink::DataSet() const {
    return dataSource_ ? dataSource_->DataSet() : nullptr;
}

bool TDataLink::Active() const {
    TDataSet* dataSet = DataSet();
    return dataSet && dataSet->Active();
}
