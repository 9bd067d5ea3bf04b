#pragma once

#include "data/TableServer.h"

#include <cstdint>
#include <vector>

namespace tableserver {

// Positions (from 1, in identity order) to record identities and back, for one opened table.
// While the identities run without gaps it is two numbers, so any window of a large table is
// found at once; otherwise it holds the identities. Filled from the server at first use and kept
// up to date with this client's own inserts and deletes.
class RecordIndex {
public:
    explicit RecordIndex(OpenTable& table) : table_(table) {}

    int Count();
    RecordId IdAt(int position);
    // 0 when no record has the identity.
    int PositionOf(RecordId id);
    void Appended(RecordId id);
    void Removed(int position);
    // Read again from the server at the next use.
    void Invalidate() { loaded_ = false; }

private:
    void Load();
    void MakeExplicit();

    OpenTable& table_;
    bool loaded_ = false;
    bool dense_ = true;
    RecordId first_ = 0;
    std::int64_t count_ = 0;
    std::vector<RecordId> ids_;
};

} // namespace tableserver
