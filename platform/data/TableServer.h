#pragma once

#include "data/ClientConfiguration.h"
#include "data/Field.h"
#include "data/FieldValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The small interface between the table component and a table server. Names and texts are the
// program's Windows-1252; each implementation converts at its own edge. Every failure raises
// EffDatabaseError.
namespace tableserver {

using RecordId = std::int64_t;

struct Column {
    std::string Name;
    TFieldType Type = ftUnknown;
    int Size = 0; // String: its declared size
};

// A column of a declared type with its declared length (0 or less for none): a String type
// declared without a length holds texts of any length, a Memo.
Column DeclaredColumn(std::string name, TFieldType type, int length);

// One opened table of one client, with the columns it was opened for (the bound fields, in field
// order). Holds its use of the table (exclusive or shared) until destroyed.
class OpenTable {
public:
    virtual ~OpenTable() = default;
    virtual std::int64_t Count() = 0;
    // The smallest and greatest record identity; false for an empty table.
    virtual bool IdRange(RecordId& first, RecordId& last) = 0;
    // Every record identity, ascending.
    virtual void Ids(std::vector<RecordId>& ids) = 0;
    // False when no record has the identity.
    virtual bool Fetch(RecordId id, std::vector<TFieldValue>& values) = 0;
    // The records with identities from first to last, ascending, at most limit of them.
    virtual void FetchRange(RecordId first, RecordId last, int limit,
                            std::vector<std::vector<TFieldValue>>& rows) = 0;
    virtual RecordId Insert(const std::vector<TFieldValue>& values) = 0;
    virtual void Update(RecordId id, const std::vector<TFieldValue>& values,
                        const std::vector<bool>& changed) = 0;
    virtual void Delete(RecordId id) = 0;
    // Removes every record; needs the table opened for exclusive use.
    virtual void Empty() = 0;
    virtual bool Exclusive() const = 0;
};

// A client's connection to one database (alias) of a server.
class Connection {
public:
    virtual ~Connection() = default;
    // The table's fields in its order, hidden identity excluded; ffeTableNotFound when missing.
    virtual std::vector<Column> Columns(const std::string& table) = 0;
    virtual std::unique_ptr<OpenTable> Open(const std::string& table,
                                            const std::vector<Column>& bound, bool exclusive) = 0;
    // Takes exclusive use of the table for the time (ffeTableInUse while another client has it
    // open) and removes every record.
    virtual void Empty(const std::string& table) = 0;
    // The connection broke (its failures were ffeConnectionLost): nothing more can be asked
    // through it or the tables opened by it.
    virtual bool Lost() const { return false; }
};

// Connects as the client configuration says; ffeAliasNotFound, ffeServerNotReachable,
// ffeLogonRefused when it cannot.
std::unique_ptr<Connection> Connect(const TffClientConfiguration& configuration,
                                    const std::string& alias);
std::unique_ptr<Connection> ConnectEmbedded(const std::string& alias);
std::unique_ptr<Connection> ConnectPostgres(const std::string& conninfo, const std::string& alias);

// Helpers both servers share.
// A name as a quoted SQL identifier ("a""b"); the name in UTF-8.
std::string QuoteIdentifier(std::string_view utf8Name);
// The columns' quoted names joined by ", ", and as many parameter marks beside them, each made by
// mark from its 1-based number ("?" or "$1").
struct ColumnList {
    std::string Names;
    std::string Marks;
};
ColumnList ListColumns(const std::vector<Column>& columns,
                       const std::function<std::string(std::size_t)>& mark);
// A date and time as both servers read and write it: "2024-05-17 13:45:00.250".
std::string DateTimeText(const QDateTime& value);
// The same text back as a field's value; null when it is none.
TFieldValue DateTimeValue(std::string_view text);

} // namespace tableserver
