/*
 * Carries out a dataset's operations through a server connection, an opened table and an index of
 * positions. Opening builds these three in that order and closing drops them in reverse, since the
 * index refers to the table. Record numbers become identities in the index before the table sees
 * them. Inserts and deletes go to the server first and to the index second, so a refused change
 * leaves the positions as they were.
 */
#include "data/Table.h"

#include "data/ClientComponents.h"
#include "data/ClientConfiguration.h"
#include "data/ErrorCodes.h"
#include "data/RecordIndex.h"
#include "data/TableServer.h"
#include "runtime/AsciiText.h"

namespace {

std::unique_ptr<TField> FieldFor(const tableserver::Column& column) {
    const TFieldTypeFacts& type = FieldTypeFacts(column.Type);
    // A type without a factory gives null, and InternalOpen then leaves the column out of both the
    // fields and the bound list.
    if (!type.Create)
        return nullptr;
    std::unique_ptr<TField> field = type.Create();
    field->SetFieldName(column.Name);
    if (column.Type == ftString)
        field->SetSize(column.Size);
    return field;
}

// The column of exactly the field's name; else the first whose name differs only in case (a
// server may hold both, "Varenr" and "VARENR").
const tableserver::Column* MatchColumn(const std::vector<tableserver::Column>& columns,
                                       const std::string& fieldName) {
    const tableserver::Column* other = nullptr;
    for (const tableserver::Column& column : columns) {
        if (column.Name == fieldName)
            return &column;
        // The search goes on after a match by case, because the exact name may come later: asked
        // for "VARENR", the columns "Varenr", "VARENR" give the second.
        if (!other && SameName(column.Name, fieldName))
            other = &column;
    }
    return other;
}

} // namespace

TffTable::TffTable() = default;

TffTable::~TffTable() {
    Close();
}

void TffTable::SetDatabaseName(std::string name) {
    CheckInactive();
    databaseName_ = std::move(name);
}

void TffTable::SetTableName(std::string name) {
    CheckInactive();
    tableName_ = std::move(name);
}

void TffTable::SetSessionName(std::string name) {
    CheckInactive();
    sessionName_ = std::move(name);
}

void TffTable::SetExclusive(bool exclusive) {
    CheckInactive();
    exclusive_ = exclusive;
}

namespace {

// The default session is there from the data module's start-up; the table also works before it
// (as in tests of the layer alone), so only a session named otherwise must exist.
void CheckSession(const std::string& name) {
    if (!name.empty() && !SameName(name, AutomaticName) && !FindSession(name))
        throw EffDatabaseError(ffeSessionNotFound, name);
}

} // namespace

void TffTable::InternalOpen() {
    CheckSession(sessionName_);
    if (tableName_.empty())
        throw EffDatabaseError(ffeTableNotFound, tableName_);
    try {
        connection_ = tableserver::Connect(ReadClientConfiguration(), databaseName_);
        const std::vector<tableserver::Column> columns = connection_->Columns(tableName_);
        std::vector<tableserver::Column> bound;
        // Without fields, one is made per usable column; otherwise the existing fields choose the
        // columns. Both ways bound follows the order of the fields, because values are exchanged
        // with the table by position.
        if (Fields().empty()) {
            for (const tableserver::Column& column : columns) {
                if (auto field = FieldFor(column)) {
                    AddDefaultField(std::move(field));
                    bound.push_back(column);
                }
            }
        } else {
            for (TField* field : Fields()) {
                const tableserver::Column* match = MatchColumn(columns, field->FieldName());
                if (!match)
                    DatabaseError("Field '" + field->FieldName() + "' not found");
                if (match->Type != field->DataType())
                    DatabaseError("Type mismatch for field '" + field->FieldName() +
                                  "', expecting: " + FieldTypeFacts(field->DataType()).Name +
                                  " actual: " + FieldTypeFacts(match->Type).Name);
                // The server's declared length replaces whatever size the field had.
                if (field->DataType() == ftString)
                    field->SetSize(match->Size);
                bound.push_back(*match);
            }
        }
        table_ = connection_->Open(tableName_, bound, exclusive_);
        index_ = std::make_unique<tableserver::RecordIndex>(*table_);
        // Loads the index now, so that a failing read makes the opening fail, where the catch
        // block can still undo everything.
        index_->Count();
    } catch (...) {
        index_.reset();
        table_.reset();
        connection_.reset();
        throw;
    }
}

void TffTable::InternalClose() {
    index_.reset();
    table_.reset();
    connection_.reset();
}

int TffTable::InternalRecordCount() {
    return index_->Count();
}

void TffTable::InternalLoad(int recNo, std::vector<TFieldValue>& values) {
    // A record another client removed meanwhile reads as empty until the next refresh.
    if (!table_->Fetch(index_->IdAt(recNo), values))
        values.assign(values.size(), TFieldValue{});
}

void TffTable::RefuseNul(const std::vector<TFieldValue>& values,
                         const std::vector<bool>* changed) const {
    // PostgreSQL cannot hold a NUL in a text and SQLite would: a value that cannot be stored as
    // it is on both is stored on neither, never cut.
    for (std::size_t i = 0; i < values.size() && i < Fields().size(); ++i) {
        const auto* text = std::get_if<std::string>(&values[i]);
        // With no changed list every text is checked, as for an insert. An update checks only the
        // changed fields, since the others are not sent.
        if (text && (!changed || (*changed)[i]) && text->find('\0') != std::string::npos)
            DatabaseError("Field '" + Fields()[i]->FieldName() +
                          "' holds a NUL character, which the table cannot store");
    }
}

int TffTable::InternalInsert(const std::vector<TFieldValue>& values) {
    RefuseNul(values);
    const tableserver::RecordId id = table_->Insert(values);
    index_->Appended(id);
    // The position is looked up, not taken as the last: in a table holding 1, 2 and 9, a new
    // identity 5 lands at position 3.
    return index_->PositionOf(id);
}

void TffTable::InternalUpdate(int recNo, const std::vector<TFieldValue>& values,
                              const std::vector<bool>& changed) {
    RefuseNul(values, &changed);
    table_->Update(index_->IdAt(recNo), values, changed);
}

void TffTable::InternalDelete(int recNo) {
    table_->Delete(index_->IdAt(recNo));
    // The identity has to be read before this call, which moves the later records down by one
    // position.
    index_->Removed(recNo);
}

void TffTable::InternalRefresh() {
    index_->Invalidate();
}

std::int64_t TffTable::InternalKeyOf(int recNo) {
    return index_->IdAt(recNo);
}

int TffTable::InternalPositionOf(std::int64_t key) {
    return index_->PositionOf(key);
}

void TffTable::InternalReadWindow(int firstRecNo, int count,
                                  std::vector<std::vector<TFieldValue>>& records) {
    // Record 11 with a count of 5 covers positions 11 to 15. The window must lie within the record
    // count, because IdAt gives 0 past the end and that is no usable upper bound.
    table_->FetchRange(index_->IdAt(firstRecNo), index_->IdAt(firstRecNo + count - 1), count,
                       records);
}

bool TffTable::InternalConnectionLost() {
    return connection_ && connection_->Lost();
}

void TffTable::EmptyTable() {
    if (Active()) {
        // Checked before Cancel, so a refusal leaves a pending edit alone.
        if (!table_->Exclusive())
            throw EffDatabaseError(ffeExclusiveUseNeeded, tableName_);
        Cancel();
        Reach([this] { table_->Empty(); });
        // Must come before Resync, or the index would still answer with the positions of the
        // deleted records.
        index_->Invalidate();
        Resync();
        return;
    }
    CheckSession(sessionName_);
    if (tableName_.empty())
        throw EffDatabaseError(ffeTableNotFound, tableName_);
    // A closed table is emptied over a connection that lasts for this statement only; the embedded
    // server takes its own exclusive lock for it.
    tableserver::Connect(ReadClientConfiguration(), databaseName_)->Empty(tableName_);
}
