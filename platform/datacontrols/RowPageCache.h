#pragma once

#include <QString>
#include <list>
#include <unordered_map>
#include <vector>

// The grid's store of fetched rows: pages of consecutive records, at most a fixed number of
// them, the page used longest ago dropped first. A page holds each record's field texts in
// field order, already converted for display.
class RowPageCache {
public:
    using Row = std::vector<QString>;
    using Page = std::vector<Row>;

    explicit RowPageCache(int maxPages);

    int PageCount() const { return static_cast<int>(pages_.size()); }

    // The page, marked as the one used last; null when it is not held.
    const Page* Find(int pageIndex);
    // Holds the page (replacing one of that index), dropping the least recently used one when
    // full.
    const Page& Store(int pageIndex, Page page);
    void Clear();

private:
    using Entry = std::pair<int, Page>;
    int maxPages_;
    std::list<Entry> pages_; // front: used last
    std::unordered_map<int, std::list<Entry>::iterator> index_;
};
