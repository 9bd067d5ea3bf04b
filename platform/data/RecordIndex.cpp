/*
 * Translates between record positions and identities by arithmetic or binary search, going to the
 * server only to load. An unbroken run needs just a first identity and a count; a change that
 * breaks the run spells it out into a sorted vector. The lookups load on demand, and later inserts
 * and deletes adjust whichever form is current.
 */
#include "data/RecordIndex.h"

#include <algorithm>

namespace tableserver {

void RecordIndex::Load() {
    ids_.clear();
    dense_ = true;
    first_ = 0;
    count_ = table_.Count();
    RecordId first = 0, last = 0;
    // Identities 5 to 9 with a count of 5 give 9 - 5 + 1 == 5, so there is no gap. Without 7 the
    // count is 4 and the vector is filled.
    if (count_ > 0 && table_.IdRange(first, last) && last - first + 1 == count_) {
        first_ = first;
    } else if (count_ > 0) {
        // Gaps (or a client writing meanwhile): keep every identity.
        table_.Ids(ids_);
        dense_ = false;
        count_ = static_cast<std::int64_t>(ids_.size());
    }
    loaded_ = true;
}

void RecordIndex::MakeExplicit() {
    ids_.resize(static_cast<std::size_t>(count_));
    for (std::int64_t i = 0; i < count_; ++i)
        ids_[static_cast<std::size_t>(i)] = first_ + i;
    dense_ = false;
}

int RecordIndex::Count() {
    if (!loaded_)
        Load();
    return static_cast<int>(count_);
}

RecordId RecordIndex::IdAt(int position) {
    if (!loaded_)
        Load();
    if (position < 1 || position > count_)
        return 0;
    if (dense_)
        return first_ + position - 1;
    return ids_[static_cast<std::size_t>(position - 1)];
}

int RecordIndex::PositionOf(RecordId id) {
    if (!loaded_)
        Load();
    if (dense_)
        return count_ > 0 && id >= first_ && id < first_ + count_
                   ? static_cast<int>(id - first_ + 1)
                   : 0;
    auto it = std::ranges::lower_bound(ids_, id);
    return it != ids_.end() && *it == id ? static_cast<int>(it - ids_.begin() + 1) : 0;
}

void RecordIndex::Appended(RecordId id) {
    if (!loaded_) {
        Load(); // the server's count already holds the new record
        return;
    }
    if (dense_) {
        if (count_ == 0) {
            first_ = id;
            count_ = 1;
            return;
        }
        if (id == first_ + count_) {
            ++count_;
            return;
        }
        // With a run of 1 to 3, identity 4 only raises the count, but 7 leaves a gap.
        MakeExplicit();
    }
    if (ids_.empty() || id > ids_.back())
        ids_.push_back(id);
    else
        ids_.insert(std::ranges::lower_bound(ids_, id), id);
    count_ = static_cast<std::int64_t>(ids_.size());
}

void RecordIndex::Removed(int position) {
    if (!loaded_ || position < 1 || position > count_)
        return;
    if (dense_) {
        if (position == count_) {
            --count_;
            return;
        }
        if (position == 1) {
            ++first_;
            --count_;
            return;
        }
        // Either end can go by arithmetic; a record from the middle leaves a gap that only the
        // vector can show.
        MakeExplicit();
    }
    ids_.erase(ids_.begin() + (position - 1));
    count_ = static_cast<std::int64_t>(ids_.size());
}

} // namespace tableserver
