// The network server: PostgreSQL through libpq. The alias is the database; every value travels
// as a bound parameter in text form, every name as a quoted identifier.

#include "data/ErrorCodes.h"
#include "data/SecretOption.h"
#include "data/TableServer.h"
#include "runtime/AsciiText.h"
#include "runtime/Cp1252.h"

#include <libpq-fe.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tableserver {
namespace {

using Handle = std::shared_ptr<PGconn>;

// Lets a Result clear its PGresult on every way out, also when an exception passes.
struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Keeps the first line of a libpq message, which ends in a newline and may go on with detail
// lines. Without a newline, find gives npos and substr takes the whole text; null gives an empty
// one.
std::string FirstLine(const char* message) {
    std::string_view text = message ? message : "";
    return Utf8ToCp1252(TrimEnd(text.substr(0, text.find('\n')), " \r"));
}

// The server's reason for a failed command; a connection that broke on the way is lost.
[[noreturn]] void Fail(PGconn* conn, const PGresult* result, TffErrorCode code) {
    // Tested before the result, so a broken connection is reported as ffeConnectionLost whatever
    // code the caller passed.
    if (PQstatus(conn) == CONNECTION_BAD)
        throw EffDatabaseError(ffeConnectionLost, FirstLine(PQerrorMessage(conn)));
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    throw EffDatabaseError(code, FirstLine(primary ? primary : PQerrorMessage(conn)));
}

// Takes ownership of raw at once, so it is cleared also when Fail throws. libpq gives a null
// result when it is out of memory or could not send the command; that counts as a fatal error.
// Statements with and without rows both pass.
Result Check(PGconn* conn, PGresult* raw, TffErrorCode code) {
    Result result(raw);
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        Fail(conn, result.get(), code);
    return result;
}

// Parameters in text form, null as a null pointer. Cleared between uses without giving back the
// texts' memory, so a statement run once per record allocates nothing after the first.
class Parameters {
public:
    // Writes the value into slot count_, over whatever text an earlier use left there. The writer
    // returns false for null, and the slot's old text then stays but is not read, because Values
    // looks at present_ first.
    void Add(const TFieldValue& value) {
        struct Writer {
            std::string& out;
            bool operator()(std::monostate) const { return false; }
            bool operator()(const std::string& text) const {
                out.clear();
                AppendCp1252AsUtf8(out, text);
                return true;
            }
            bool operator()(std::int64_t number) const {
                // The longest number, -9223372036854775808, takes 20 characters, so the buffer
                // suffices and the error can be ignored.
                char digits[24];
                auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
                (void)error;
                out.assign(digits, end);
                return true;
            }
            bool operator()(double number) const {
                // Spelled as PostgreSQL writes them, which are the spellings ReadValue tests for.
                if (std::isnan(number)) {
                    out = "NaN";
                } else if (std::isinf(number)) {
                    out = number < 0 ? "-Infinity" : "Infinity";
                } else {
                    // to_chars gives the shortest digits that read back as the same double, with a
                    // decimal point whatever the locale: 12.5 becomes "12.5".
                    char digits[64];
                    auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
                    (void)error;
                    out.assign(digits, end);
                }
                return true;
            }
            bool operator()(bool flag) const {
                out = flag ? "t" : "f";
                return true;
            }
            bool operator()(const QDateTime& when) const {
                out = DateTimeText(when);
                return true;
            }
        };
        // Slots are added when a statement has more parameters than any before it; texts_ and
        // present_ grow together so that one index serves both.
        if (count_ == texts_.size()) {
            texts_.emplace_back();
            present_.push_back(false);
        }
        std::string& out = texts_[count_];
        const double* number = std::get_if<double>(&value);
        // A record's equal numbers (the import's three prices) are written out once.
        if (number && lastNumber_ < count_ &&
            std::memcmp(number, &lastValue_, sizeof *number) == 0) {
            // The comparison is by bytes, not by ==, so -0.0 is not taken for 0.0. For 12.5, 12.5,
            // 8 the second slot copies the first, and 8 is written out and becomes the number to
            // compare with.
            out = texts_[lastNumber_];
            present_[count_] = true;
        } else {
            present_[count_] = std::visit(Writer{out}, value);
            if (number) {
                lastNumber_ = count_;
                lastValue_ = *number;
            }
        }
        ++count_;
    }
    void Add(std::int64_t number) { Add(TFieldValue(number)); }
    int Count() const { return static_cast<int>(count_); }
    // Valid until the next Add.
    const char* const* Values() {
        // Built anew on each call, since growing texts_ can move the strings and their characters.
        // libpq sends a null pointer as SQL NULL.
        pointers_.resize(count_);
        for (std::size_t i = 0; i < count_; ++i)
            pointers_[i] = present_[i] ? texts_[i].c_str() : nullptr;
        return pointers_.data();
    }
    void Clear() {
        count_ = 0;
        // SIZE_MAX is not below any count_, so the next Add cannot copy from a slot of the
        // previous record.
        lastNumber_ = SIZE_MAX;
    }

private:
    std::vector<std::string> texts_;
    std::vector<unsigned char> present_; // bytes, not bits: read and written for every value
    std::vector<const char*> pointers_;
    std::size_t count_ = 0;
    std::size_t lastNumber_ = SIZE_MAX; // the last number's parameter, and its value
    double lastValue_ = 0;
};

// Runs a statement once without preparing it. The null type list leaves the parameter types to the
// server, which takes them from the context or from a cast such as $1::bigint. The last 0 asks for
// results as text, the form ReadValue and Int64 read. PQexecParams accepts one statement a call,
// so a transaction's steps are sent one by one.
Result Run(PGconn* conn, const std::string& sql, Parameters& parameters,
           TffErrorCode code = ffeServerError) {
    return Check(conn,
                 PQexecParams(conn, sql.c_str(), parameters.Count(), nullptr, parameters.Values(),
                              nullptr, nullptr, 0),
                 code);
}

// from_chars leaves value alone when it fails, so a text that is no number, or one out of range,
// gives 0.
std::int64_t Int64(std::string_view text) {
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Reads the server's text by the value kind of the column's field type. Null has to be asked for
// first, since PQgetvalue gives an empty string for it, which would look like an empty text.
TFieldValue ReadValue(const PGresult* result, int row, int column, TFieldType type) {
    if (PQgetisnull(result, row, column))
        return {};
    const std::string_view text(PQgetvalue(result, row, column),
                                static_cast<std::size_t>(PQgetlength(result, row, column)));
    switch (FieldTypeFacts(type).Value) {
    case TValueKind::Text:
        return Utf8ToCp1252(text);
    case TValueKind::Whole:
        return Int64(text);
    case TValueKind::Real: {
        if (text == "NaN")
            return std::nan("");
        if (text == "Infinity" || text == "-Infinity")
            return text[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        double value = 0;
        // Takes a decimal point whatever the locale, as the server writes it.
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }
    case TValueKind::Truth:
        // The server sends a boolean as "t" or "f".
        return !text.empty() && text[0] == 't';
    case TValueKind::Moment:
        // The text is in the ISO style that ConnectPostgres sets for the session.
        return DateTimeValue(text);
    }
    return {};
}

// A table's use: a session-level advisory lock on a key made from alias and table.
std::int64_t LockKey(const std::string& alias, const std::string& table) {
    // The key depends on nothing but the bytes of the two names, so separate processes arrive at
    // the same one. Programs that share a database must compute it alike, or they will not see
    // each other's locks.
    std::uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](std::string_view text) {
        for (unsigned char c : text) {
            hash ^= c;
            hash *= 1099511628211ull;
        }
    };
    mix(alias);
    // The zero byte marks the border between the names: without it alias "ab" with table "c" would
    // give the same key as "a" with "bc". The length is given because a string_view made from the
    // literal alone would end at the zero and be empty.
    mix(std::string_view("\0", 1));
    mix(table);
    // PostgreSQL's bigint is signed, so hashes in the upper half become negative keys.
    return static_cast<std::int64_t>(hash);
}

// What the catalog says of a table. The identity column is kept out of columns; its name stays in
// UTF-8 because it goes straight into SQL, while the columns' names are converted to Windows-1252.
struct TableShape {
    std::vector<Column> columns;
    std::string identity; // UTF-8; empty when the table has none
};

// One table in use, with its statements prepared for the bound columns. It takes over an advisory
// lock that PostgresConnection::Open already holds and gives it back when destroyed. It shares the
// connection, so the session lives at least as long as the table. A record's id is the value of
// its identity column.
class PostgresTable : public OpenTable {
public:
    PostgresTable(Handle conn, std::string table, std::string identity,
                  const std::vector<Column>& bound, std::int64_t lockKey, bool exclusive)
        : conn_(std::move(conn)), bound_(bound), lockKey_(lockKey), exclusive_(exclusive) {
        name_ = QuoteIdentifier(Cp1252ToUtf8(table));
        id_ = QuoteIdentifier(identity);
        const auto [columns, marks] =
            ListColumns(bound_, [](std::size_t n) { return "$" + std::to_string(n); });
        // The identity comes first in each SELECT, so bound column 0 is result column 1, which
        // ReadRow relies on.
        const std::string selected = id_ + (columns.empty() ? "" : ", " + columns);
        // RETURNING brings the new record's id back with the insert itself. With no bound columns
        // the statement needs DEFAULT VALUES, since SQL does not allow an empty column list.
        insert_ =
            Prepare("ins",
                    bound_.empty() ? "INSERT INTO " + name_ + " DEFAULT VALUES RETURNING " + id_
                                   : "INSERT INTO " + name_ + " (" + columns + ") VALUES (" +
                                         marks + ") RETURNING " + id_,
                    static_cast<int>(bound_.size()));
        fetch_ =
            Prepare("one", "SELECT " + selected + " FROM " + name_ + " WHERE " + id_ + " = $1", 1);
        // Both ends belong to the range, and the limit counts from the lowest id: with ids 3, 5, 9
        // and 12, the range 4 to 12 with limit 2 gives 5 and 9.
        window_ = Prepare("win",
                          "SELECT " + selected + " FROM " + name_ + " WHERE " + id_ +
                              " BETWEEN $1 AND $2 ORDER BY " + id_ + " LIMIT $3",
                          3);
        delete_ = Prepare("del", "DELETE FROM " + name_ + " WHERE " + id_ + " = $1", 1);
    }

    ~PostgresTable() override {
        // The lock goes with the session; a session that lives on gives it back here.
        if (PQstatus(conn_.get()) == CONNECTION_OK) {
            Parameters key;
            key.Add(lockKey_);
            // The unlock must be of the kind that was taken; PostgreSQL does not let one release
            // the other.
            const char* sql = exclusive_ ? "SELECT pg_advisory_unlock($1::bigint)"
                                         : "SELECT pg_advisory_unlock_shared($1::bigint)";
            // Results are cleared unchecked here, because Check would throw out of the destructor.
            PQclear(PQexecParams(conn_.get(), sql, 1, nullptr, key.Values(), nullptr, nullptr, 0));
            for (const std::string& statement : prepared_)
                PQclear(PQexec(conn_.get(), ("DEALLOCATE " + statement).c_str()));
        }
    }

    std::int64_t Count() override {
        Parameters none;
        Result result = Run(conn_.get(), "SELECT count(*) FROM " + name_, none);
        return Int64(PQgetvalue(result.get(), 0, 0));
    }

    // min and max over an empty table are null; false then leaves first and last as they were.
    bool IdRange(RecordId& first, RecordId& last) override {
        Parameters none;
        Result result =
            Run(conn_.get(), "SELECT min(" + id_ + "), max(" + id_ + ") FROM " + name_, none);
        if (PQgetisnull(result.get(), 0, 0))
            return false;
        first = Int64(PQgetvalue(result.get(), 0, 0));
        last = Int64(PQgetvalue(result.get(), 0, 1));
        return true;
    }

    // Replaces the contents of ids with all ids in ascending order. The whole result is in memory
    // before it is copied, one row for each record.
    void Ids(std::vector<RecordId>& ids) override {
        Parameters none;
        Result result =
            Run(conn_.get(), "SELECT " + id_ + " FROM " + name_ + " ORDER BY " + id_, none);
        const int rows = PQntuples(result.get());
        ids.resize(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r)
            ids[static_cast<std::size_t>(r)] = Int64(PQgetvalue(result.get(), r, 0));
    }

    // params_ serves all the prepared statements, so each use begins with Clear. When no record
    // has the id, values keeps its old contents.
    bool Fetch(RecordId id, std::vector<TFieldValue>& values) override {
        params_.Clear();
        params_.Add(id);
        Result result = Exec(fetch_, ffeServerError);
        if (PQntuples(result.get()) == 0)
            return false;
        ReadRow(result.get(), 0, values);
        return true;
    }

    void FetchRange(RecordId first, RecordId last, int limit,
                    std::vector<std::vector<TFieldValue>>& rows) override {
        params_.Clear();
        params_.Add(first);
        params_.Add(last);
        params_.Add(static_cast<std::int64_t>(limit));
        Result result = Exec(window_, ffeServerError);
        const int count = PQntuples(result.get());
        // Cut or grown to the rows that came, which may be fewer than limit; row vectors left from
        // an earlier call are reused.
        rows.resize(static_cast<std::size_t>(count));
        for (int r = 0; r < count; ++r)
            ReadRow(result.get(), r, rows[static_cast<std::size_t>(r)]);
    }

    // values must hold a value for every bound column, in the order of bound_, since position i
    // fills parameter i + 1.
    RecordId Insert(const std::vector<TFieldValue>& values) override {
        params_.Clear();
        for (std::size_t i = 0; i < bound_.size(); ++i)
            params_.Add(values[i]);
        Result result = Exec(insert_, ffeInsertRefused);
        return Int64(PQgetvalue(result.get(), 0, 0));
    }

    // Writes the changed columns and no others, so what another client stored in the rest stays.
    // The text differs from call to call, so it is not prepared. With three bound columns of which
    // just the second, Pris, is changed, it sets "Pris" = $1 where the id is $2.
    void Update(RecordId id, const std::vector<TFieldValue>& values,
                const std::vector<bool>& changed) override {
        std::string sets;
        Parameters parameters;
        for (std::size_t i = 0; i < bound_.size(); ++i) {
            if (!changed[i])
                continue;
            parameters.Add(values[i]);
            if (!sets.empty())
                sets += ", ";
            // Count() is this column's parameter number because the value has just been added; the
            // order of the two steps matters.
            sets += QuoteIdentifier(Cp1252ToUtf8(bound_[i].Name)) + " = $" +
                    std::to_string(parameters.Count());
        }
        // With nothing changed no statement is sent, so a record that is gone goes unnoticed here.
        if (sets.empty())
            return;
        parameters.Add(id);
        Result result = Run(conn_.get(),
                            "UPDATE " + name_ + " SET " + sets + " WHERE " + id_ + " = $" +
                                std::to_string(parameters.Count()),
                            parameters, ffeUpdateRefused);
        // PQcmdTuples gives the number of affected rows as text; "0" means no row has this id, for
        // example because another client deleted it.
        if (std::string_view(PQcmdTuples(result.get())) == "0")
            throw EffDatabaseError(ffeRecordNotFound);
    }

    // Deleting an id that is not there is an error, as in Update, and not a silent success.
    void Delete(RecordId id) override {
        params_.Clear();
        params_.Add(id);
        Result result = Exec(delete_, ffeDeleteRefused);
        if (std::string_view(PQcmdTuples(result.get())) == "0")
            throw EffDatabaseError(ffeRecordNotFound);
    }

    void Empty() override {
        if (!exclusive_)
            throw EffDatabaseError(ffeExclusiveUseNeeded);
        EmptyUnderLock(conn_.get(), name_);
    }

    bool Exclusive() const override { return exclusive_; }

    // TRUNCATE waits for other sessions' table locks; the advisory lock keeps our own clients
    // away, the time-out anyone else.
    static void EmptyUnderLock(PGconn* conn, const std::string& quotedName) {
        Parameters none;
        // SET LOCAL lasts until the transaction ends, so the time-out needs the BEGIN and does not
        // stay on the session.
        Run(conn, "BEGIN", none, ffeEmptyRefused);
        try {
            Run(conn, "SET LOCAL lock_timeout = '10s'", none, ffeEmptyRefused);
            // Without RESTART IDENTITY the numbering goes on where it was, so emptying the table
            // does not start the ids over.
            Run(conn, "TRUNCATE TABLE " + quotedName, none, ffeEmptyRefused);
            Run(conn, "COMMIT", none, ffeEmptyRefused);
        } catch (...) {
            // Ends the failed transaction, in which the server would refuse further commands. Its
            // own result is ignored so that the first error is the one passed on.
            PQclear(PQexec(conn, "ROLLBACK"));
            throw;
        }
    }

private:
    std::string Prepare(const std::string& key, const std::string& sql, int parameters) {
        // Statement names are per session; a counter keeps two tables of one session apart.
        static std::atomic<int> serial = 0;
        // Gives names such as "vk_ins_1" and "vk_one_2".
        const std::string name = "vk_" + key + "_" + std::to_string(++serial);
        Check(conn_.get(), PQprepare(conn_.get(), name.c_str(), sql.c_str(), parameters, nullptr),
              ffeServerError);
        // Noted after the server has accepted the statement, so the destructor does not deallocate
        // one that was refused.
        prepared_.push_back(name);
        return name;
    }

    // Sends whatever params_ holds, so the caller must have cleared it and added the values in the
    // order of the statement's $ numbers.
    Result Exec(const std::string& statement, TffErrorCode code) {
        return Check(conn_.get(),
                     PQexecPrepared(conn_.get(), statement.c_str(), params_.Count(),
                                    params_.Values(), nullptr, nullptr, 0),
                     code);
    }

    void ReadRow(const PGresult* result, int row, std::vector<TFieldValue>& values) const {
        values.resize(bound_.size());
        for (std::size_t i = 0; i < bound_.size(); ++i)
            values[i] = ReadValue(result, row, static_cast<int>(i + 1), bound_[i].Type);
    }

    Handle conn_;
    // A copy whose order is the contract for the rows read and for the values and changed
    // arguments.
    std::vector<Column> bound_;
    std::int64_t lockKey_;
    bool exclusive_;
    std::string name_;
    std::string id_;
    std::vector<std::string> prepared_;
    std::string insert_, fetch_, window_, delete_; // prepared statements' names
    Parameters params_;
};

// One session on the alias's database. The advisory locks belong to this session, which the opened
// tables share through the handle, so they can outlive this object.
class PostgresConnection : public Connection {
public:
    PostgresConnection(Handle conn, std::string alias)
        : conn_(std::move(conn)), alias_(std::move(alias)) {}

    std::vector<Column> Columns(const std::string& table) override { return Shape(table).columns; }

    // Tells the state libpq last noticed and sends nothing, so a broken connection shows once a
    // command has failed on it.
    bool Lost() const override { return PQstatus(conn_.get()) == CONNECTION_BAD; }

    std::unique_ptr<OpenTable> Open(const std::string& table, const std::vector<Column>& bound,
                                    bool exclusive) override {
        // Read before locking, so a missing table or one without an identity column fails with no
        // lock to give back.
        const TableShape shape = Shape(table);
        if (shape.identity.empty())
            throw EffDatabaseError(ffeNoRecordIdentity, table);
        const std::int64_t key = LockKey(alias_, table);
        if (!TryLock(key, exclusive))
            throw EffDatabaseError(ffeTableInUse, table);
        // Once built, the table's destructor releases the lock. When its constructor throws, that
        // destructor does not run, so the lock is given back here.
        try {
            return std::make_unique<PostgresTable>(conn_, table, shape.identity, bound, key,
                                                   exclusive);
        } catch (...) {
            Unlock(key, exclusive);
            throw;
        }
    }

    void Empty(const std::string& table) override {
        // Called for its ffeTableNotFound; otherwise a missing table would surface as
        // ffeEmptyRefused from the TRUNCATE.
        Shape(table);
        const std::int64_t key = LockKey(alias_, table);
        if (!TryLock(key, true))
            throw EffDatabaseError(ffeTableInUse, table);
        try {
            PostgresTable::EmptyUnderLock(conn_.get(), QuoteIdentifier(Cp1252ToUtf8(table)));
        } catch (...) {
            Unlock(key, true);
            throw;
        }
        Unlock(key, true);
    }

private:
    TableShape Shape(const std::string& table) {
        Parameters parameters;
        parameters.Add(TFieldValue(table));
        // to_regclass gives null for an unknown name instead of an error, so a missing table comes
        // out as no rows. quote_ident keeps capitals and blanks in the name as they are. System
        // columns have numbers below 1, and dropped columns keep their catalog row, so both are
        // filtered out.
        Result result = Run(conn_.get(),
                            "SELECT a.attname, a.atttypid, a.atttypmod, a.attidentity <> '' "
                            "FROM pg_attribute a "
                            "WHERE a.attrelid = to_regclass(quote_ident($1)) AND a.attnum > 0 "
                            "AND NOT a.attisdropped ORDER BY a.attnum",
                            parameters);
        const int rows = PQntuples(result.get());
        if (rows == 0)
            throw EffDatabaseError(ffeTableNotFound, table);
        TableShape shape;
        for (int r = 0; r < rows; ++r) {
            const char* name = PQgetvalue(result.get(), r, 0);
            if (*PQgetvalue(result.get(), r, 3) == 't') {
                // The first identity column becomes the record's id; the continue keeps it from
                // being offered as a field.
                if (shape.identity.empty())
                    shape.identity = name;
                continue;
            }
            // A length's modifier counts the four bytes of the length word; none is -1.
            const auto oid = static_cast<unsigned>(std::atoi(PQgetvalue(result.get(), r, 1)));
            const int modifier = std::atoi(PQgetvalue(result.get(), r, 2));
            // A VARCHAR(30) has modifier 34, so 30 is passed on; without a length it is -1 - 4 =
            // -5.
            shape.columns.push_back(
                DeclaredColumn(Utf8ToCp1252(name), PostgresFieldType(oid), modifier - 4));
        }
        return shape;
    }

    // Answers at once instead of waiting: "t" when the lock was obtained, "f" when another session
    // is in the way. A session can take the same lock several times, and each one needs its own
    // Unlock.
    bool TryLock(std::int64_t key, bool exclusive) {
        Parameters parameters;
        parameters.Add(key);
        Result result = Run(conn_.get(),
                            exclusive ? "SELECT pg_try_advisory_lock($1::bigint)"
                                      : "SELECT pg_try_advisory_lock_shared($1::bigint)",
                            parameters);
        return *PQgetvalue(result.get(), 0, 0) == 't';
    }

    // Also runs in catch blocks, where a new error would replace the one being passed on, so the
    // result is not checked.
    void Unlock(std::int64_t key, bool exclusive) {
        Parameters parameters;
        parameters.Add(key);
        PQclear(PQexecParams(conn_.get(),
                             exclusive ? "SELECT pg_advisory_unlock($1::bigint)"
                                       : "SELECT pg_advisory_unlock_shared($1::bigint)",
                             1, nullptr, parameters.Values(), nullptr, nullptr, 0));
    }

    Handle conn_;
    std::string alias_;
};

} // namespace

// Takes conninfo apart and connects with a list of its own, in which the database comes from the
// alias and the encoding is UTF-8. On failure it sorts the cause into an unreachable server, an
// unknown alias or a refused logon.
std::unique_ptr<Connection> ConnectPostgres(const std::string& conninfo, const std::string& alias) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (!options) {
        const std::string reason = error ? FirstLine(error) : "out of memory";
        PQfreemem(error);
        throw EffDatabaseError("Invalid server name", reason, ffeServerNotReachable);
    }
    // The keywords and values below point into the options until the connection is made.
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> guard(options, PQconninfoFree);
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    bool timeout = false;
    // The parsed array holds every option libpq knows, with a null val for those conninfo leaves
    // unset, and ends at a null keyword.
    for (PQconninfoOption* option = options; option->keyword; ++option) {
        const std::string_view keyword = option->keyword;
        if (!option->val || keyword == "dbname" || keyword == "client_encoding")
            continue;
        if (IsSecretOption(*option))
            throw EffDatabaseError(ffePasswordInConfiguration);
        timeout = timeout || keyword == "connect_timeout";
        keywords.push_back(option->keyword);
        values.push_back(option->val);
    }
    // Must stay alive until the connection is made and the ping done, since values keeps a pointer
    // into it.
    const std::string database = Cp1252ToUtf8(alias);
    keywords.push_back("dbname");
    values.push_back(database.c_str());
    keywords.push_back("client_encoding");
    values.push_back("UTF8");
    // A fallback gives way to an application_name set in conninfo.
    keywords.push_back("fallback_application_name");
    values.push_back("varekonvertering");
    // Without a limit libpq could wait indefinitely for a server that does not answer.
    if (!timeout) {
        keywords.push_back("connect_timeout");
        values.push_back("10");
    }
    // libpq finds the end of the lists by a null keyword.
    keywords.push_back(nullptr);
    values.push_back(nullptr);

    // The 0 keeps libpq from expanding dbname as a connection string, so an alias containing "="
    // remains a plain name. PQfinish is needed after a failed attempt too, since that also leaves
    // a PGconn.
    Handle conn(PQconnectdbParams(keywords.data(), values.data(), 0), PQfinish);
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
        const std::string message = conn ? PQerrorMessage(conn.get()) : "out of memory";
        // The ping needs no valid logon, so it tells a server that does not answer from one that
        // turned the logon down.
        const PGPing ping = PQpingParams(keywords.data(), values.data(), 0);
        if (ping == PQPING_NO_RESPONSE || ping == PQPING_NO_ATTEMPT)
            throw EffDatabaseError(ffeServerNotReachable, FirstLine(message.c_str()));
        // Recognises a message like: database "x" does not exist. Other wordings fall through to
        // ffeLogonRefused.
        const auto quoted = message.find("database \"");
        if (quoted != std::string::npos &&
            message.find("\" does not exist", quoted) != std::string::npos)
            throw EffDatabaseError(ffeAliasNotFound, alias);
        // The server's own words, from after libpq's "connection to server ... failed:" prefix.
        std::string_view reason = message;
        // The 6 is the length of "FATAL:"; Trim then removes the blanks after it. A message
        // without the word is kept whole.
        const auto fatal = reason.find("FATAL:");
        if (fatal != std::string_view::npos)
            reason = reason.substr(fatal + 6);
        throw EffDatabaseError(ffeLogonRefused, FirstLine(std::string(Trim(reason)).c_str()));
    }
    // Holds for the whole session, and so for the tables opened on it, whatever style the server
    // or the user's role has as default.
    Parameters none;
    Run(conn.get(), "SET DateStyle = ISO", none);
    return std::make_unique<PostgresConnection>(std::move(conn), alias);
}

} // namespace tableserver
