/*
 * Keeps the pages in a list ordered by last use and a map from page index to list node, so
 * finding, reordering and dropping need no search; the two must change together.
 */
#include "datacontrols/RowPageCache.h"

#include <algorithm>

// At least one page, since Store would otherwise take back() of an empty list.
RowPageCache::RowPageCache(int maxPages) : maxPages_(std::max(1, maxPages)) {}

const RowPageCache::Page* RowPageCache::Find(int pageIndex) {
    auto it = index_.find(pageIndex);
    if (it == index_.end())
        return nullptr;
    // Splicing relinks the node without moving it, so the iterators in index_ and pointers to the
    // page stay valid.
    pages_.splice(pages_.begin(), pages_, it->second);
    return &it->second->second;
}

const RowPageCache::Page& RowPageCache::Store(int pageIndex, Page page) {
    if (auto it = index_.find(pageIndex); it != index_.end()) {
        it->second->second = std::move(page);
        pages_.splice(pages_.begin(), pages_, it->second);
        return it->second->second;
    }
    if (static_cast<int>(pages_.size()) >= maxPages_) {
        // The map entry goes first, because its key is read from the node that pop_back destroys.
        index_.erase(pages_.back().first);
        pages_.pop_back();
    }
    pages_.emplace_front(pageIndex, std::move(page));
    index_[pageIndex] = pages_.begin();
    return pages_.front().second;
}

void RowPageCache::Clear() {
    pages_.clear();
    index_.clear();
}
