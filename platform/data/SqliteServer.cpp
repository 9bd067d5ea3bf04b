// The embedded server: one SQLite database file per alias in the machine folder's server/.

#include "data/ErrorCodes.h"
#include "data/LockFile.h"
#include "data/TableServer.h"
#include "runtime/AsciiText.h"
#include "runtime/Cp1252.h"
#include "runtime/MachineFolder.h"

#include <sqlite3.h>

#include <system_error>
#include <utility>

namespace tableserver {
namespace {

namespace fs = std::filesystem;

// sqlite3_close_v2 puts off the real close until the last prepared statement is finalized, so a
// statement that outlives the last Database pointer still has a valid connection. It also accepts
// a null handle.
struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::shared_ptr<sqlite3>;

// Owns one prepared statement. It can be moved but not copied, because two owners would finalize
// the same handle twice. A default-constructed one holds null, which sqlite3_finalize ignores.
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, const std::string& sql) {
        // The persistent flag tells SQLite that the statement will be kept and reused for long.
        // When preparing fails SQLite leaves stmt_ null, so throwing from the constructor, which
        // skips the destructor, leaks nothing.
        if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()),
                               SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK)
            throw EffDatabaseError(ffeServerError, Utf8ToCp1252(sqlite3_errmsg(db)));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
    Statement& operator=(Statement&& other) noexcept {
        // The old handle moves into the other object and is finalized when that one is destroyed.
        // This is how the SqliteTable constructor replaces its empty statements.
        std::swap(stmt_, other.stmt_);
        return *this;
    }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Resets a reused statement however its use ends.
class Use {
public:
    explicit Use(const Statement& statement) : stmt_(statement.get()) {}
    // Without the reset a SELECT stopped at a row would keep its read transaction open, and new
    // values could not be bound. On failure the exception already holds its message, since Fail
    // builds it before unwinding reaches this point.
    ~Use() { sqlite3_reset(stmt_); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

private:
    sqlite3_stmt* stmt_;
};

// The message belongs to the connection's most recent call, so Fail has to come before any other
// SQLite call on the same handle.
[[noreturn]] void Fail(sqlite3* db, TffErrorCode code) {
    throw EffDatabaseError(code, Utf8ToCp1252(sqlite3_errmsg(db)));
}

TffErrorCode Refusal(int result, TffErrorCode code) {
    // Extended result codes keep the primary code in the low byte. A unique violation is 2067, and
    // 2067 & 0xff is 19, which is SQLITE_CONSTRAINT.
    const int primary = result & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return ffeTableInUse;
    // Only a broken constraint gets the caller's own code, such as ffeInsertRefused; a full disk
    // or an I/O error stays a server error.
    return primary == SQLITE_CONSTRAINT ? code : ffeServerError;
}

void Exec(sqlite3* db, const char* sql, TffErrorCode code = ffeServerError) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(db, code);
}

// The declared type decides the field type, as the platform's fields know them; a String field's
// size is the declared length.
Column ColumnFromDeclaration(std::string name, std::string_view declared) {
    // For "varchar(30)" the parenthesis is at 7, atoi reads "30)" up to the bracket and gives 30,
    // and "VARCHAR" is looked up as the type. Without a parenthesis the length is 0 and substr
    // takes the whole text. Of "DECIMAL(10,2)" only the 10 is read.
    const std::string type = AsciiUpperCase(declared);
    const auto open = type.find('(');
    const int length = open == std::string::npos ? 0 : std::atoi(type.c_str() + open + 1);
    return DeclaredColumn(std::move(name),
                          SqliteFieldType(TrimEnd(std::string_view(type).substr(0, open))), length);
}

// Binds one value. The value and the scratch string outlive the statement's next step, so texts
// are bound in place (SQLITE_STATIC) instead of being copied once more by SQLite; a text to
// convert goes into the scratch string, which keeps its memory from use to use.
void BindValue(sqlite3_stmt* stmt, int index, const TFieldValue& value, std::string& scratch) {
    struct Binder {
        sqlite3_stmt* stmt;
        int index;
        std::string& scratch;
        void Bind(const std::string& text) const {
            sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                              SQLITE_STATIC);
        }
        void operator()(std::monostate) const { sqlite3_bind_null(stmt, index); }
        void operator()(const std::string& text) const { Bind(Cp1252AsUtf8(text, scratch)); }
        void operator()(std::int64_t number) const { sqlite3_bind_int64(stmt, index, number); }
        void operator()(double number) const { sqlite3_bind_double(stmt, index, number); }
        void operator()(bool flag) const { sqlite3_bind_int(stmt, index, flag ? 1 : 0); }
        void operator()(const QDateTime& when) const {
            scratch = DateTimeText(when);
            Bind(scratch);
        }
    };
    // std::visit picks the overload by the alternative the value holds now, so a value is bound by
    // its own kind and not by the column's declared type.
    std::visit(Binder{stmt, index, scratch}, value);
}

std::string_view ColumnText(sqlite3_stmt* stmt, int column) {
    // The text is fetched before its length, because sqlite3_column_text may convert the value and
    // sqlite3_column_bytes then counts the converted form. The returned view points into SQLite's
    // memory and ends with the next step or reset, so callers convert it at once.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string_view(text,
                                   static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                : std::string_view();
}

TFieldValue ReadValue(sqlite3_stmt* stmt, int column, TFieldType type) {
    // Null is tested first, since SQLite's typed readers turn it into 0 or an empty text. After
    // that the field's type decides which reader is used, as a SQLite column may hold values of
    // another storage class than the declared one.
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return {};
    switch (FieldTypeFacts(type).Value) {
    case TValueKind::Text:
        return Utf8ToCp1252(ColumnText(stmt, column));
    case TValueKind::Whole:
        return static_cast<std::int64_t>(sqlite3_column_int64(stmt, column));
    case TValueKind::Real:
        return sqlite3_column_double(stmt, column);
    case TValueKind::Truth:
        // A truth value may be stored as text. "true", "T" and "1" read as true by their first
        // character; "false", "0" and an empty text read as false.
        if (sqlite3_column_type(stmt, column) == SQLITE_TEXT) {
            const std::string_view text = ColumnText(stmt, column);
            return !text.empty() && (text[0] == 't' || text[0] == 'T' || text[0] == '1');
        }
        return sqlite3_column_int64(stmt, column) != 0;
    case TValueKind::Moment:
        return DateTimeValue(ColumnText(stmt, column));
    }
    return {};
}

// Percent-encodes everything but letters, digits, underscore and hyphen, so "Ordre Linje" becomes
// "ordre%20linje". The percent sign is encoded too, as "%25", so names that differ by more than
// ASCII case cannot end up with the same part.
std::string FileNamePart(std::string_view name) {
    std::string part;
    for (const char given : name) {
        const char c = AsciiLower(given);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
            part.push_back(c);
        } else {
            static const char hex[] = "0123456789ABCDEF";
            // Where char is signed, a byte such as 0xE6 is negative and would index before the
            // table. As an unsigned byte it gives 14 and 6, written "%E6".
            const auto byte = static_cast<unsigned char>(c);
            part.push_back('%');
            part.push_back(hex[byte >> 4]);
            part.push_back(hex[byte & 15]);
        }
    }
    return part;
}

// One opened table, with the rowid as the record identity. The statements used again and again are
// prepared once in the constructor and reset after each use. Values travel by position, so every
// value vector must follow the order of bound_.
class SqliteTable : public OpenTable {
public:
    SqliteTable(Database db, const std::string& table, const std::vector<Column>& bound,
                std::unique_ptr<LockFile> lock, bool exclusive)
        : db_(std::move(db)), bound_(bound), lock_(std::move(lock)), exclusive_(exclusive) {
        name_ = QuoteIdentifier(Cp1252ToUtf8(table));
        const auto [columns, marks] = ListColumns(bound_, [](std::size_t) { return "?"; });
        // With no bound columns the SELECT still has to name something, so it asks for the rowid,
        // and ReadRow then hands out an empty record.
        const std::string selected = bound_.empty() ? std::string("rowid") : columns;
        sqlite3* handle = db_.get();
        // SQLite does not accept an empty column list in an INSERT, so a table without bound
        // columns needs the DEFAULT VALUES form.
        insert_ = bound_.empty() ? Statement(handle, "INSERT INTO " + name_ + " DEFAULT VALUES")
                                 : Statement(handle, "INSERT INTO " + name_ + " (" + columns +
                                                         ") VALUES (" + marks + ")");
        fetch_ = Statement(handle, "SELECT " + selected + " FROM " + name_ + " WHERE rowid = ?");
        range_ = Statement(handle, "SELECT " + selected + " FROM " + name_ +
                                       " WHERE rowid BETWEEN ? AND ? ORDER BY rowid LIMIT ?");
        count_ = Statement(handle, "SELECT count(*) FROM " + name_);
        // Two sub-selects: SQLite finds a lone min() or max() of the rowid at the b-tree's edge,
        // but reads the whole table for both in one select.
        idRange_ = Statement(handle, "SELECT (SELECT min(rowid) FROM " + name_ +
                                         "), (SELECT max(rowid) FROM " + name_ + ")");
        delete_ = Statement(handle, "DELETE FROM " + name_ + " WHERE rowid = ?");
        insertSlots_.resize(bound_.size());
    }

    std::int64_t Count() override {
        Use use(count_);
        Step(count_, ffeServerError);
        return sqlite3_column_int64(count_.get(), 0);
    }

    bool IdRange(RecordId& first, RecordId& last) override {
        Use use(idRange_);
        Step(idRange_, ffeServerError);
        // min() over an empty table yields one row holding null. The caller then gets false and
        // its two variables stay as they were.
        if (sqlite3_column_type(idRange_.get(), 0) == SQLITE_NULL)
            return false;
        first = sqlite3_column_int64(idRange_.get(), 0);
        last = sqlite3_column_int64(idRange_.get(), 1);
        return true;
    }

    void Ids(std::vector<RecordId>& ids) override {
        ids.clear();
        // RecordIndex searches this list by halving and compares new identities with its last
        // entry, so the ascending order is required.
        Statement all(db_.get(), "SELECT rowid FROM " + name_ + " ORDER BY rowid");
        int result;
        while ((result = sqlite3_step(all.get())) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(all.get(), 0));
        if (result != SQLITE_DONE)
            Fail(db_.get(), ffeServerError);
    }

    bool Fetch(RecordId id, std::vector<TFieldValue>& values) override {
        Use use(fetch_);
        sqlite3_bind_int64(fetch_.get(), 1, id);
        const int result = sqlite3_step(fetch_.get());
        // No row means that the identity is gone, which is an answer and not an error. The values
        // are left untouched, and TffTable::InternalLoad blanks them itself.
        if (result == SQLITE_DONE)
            return false;
        if (result != SQLITE_ROW)
            Fail(db_.get(), ffeServerError);
        ReadRow(fetch_.get(), values);
        return true;
    }

    void FetchRange(RecordId first, RecordId last, int limit,
                    std::vector<std::vector<TFieldValue>>& rows) override {
        rows.clear();
        Use use(range_);
        sqlite3_bind_int64(range_.get(), 1, first);
        sqlite3_bind_int64(range_.get(), 2, last);
        // The limit holds the result to the size of the window even when rows have been added
        // between the two identities since the positions were read. With gaps or deletions fewer
        // rows may come back.
        sqlite3_bind_int(range_.get(), 3, limit);
        int result;
        while ((result = sqlite3_step(range_.get())) == SQLITE_ROW)
            ReadRow(range_.get(), rows.emplace_back());
        if (result != SQLITE_DONE)
            Fail(db_.get(), ffeServerError);
    }

    // The values must cover every bound column, in the order of bound_. Texts bound by an earlier
    // insert may point to memory that is gone by now, but each parameter is bound anew or set to
    // null before the step reads it.
    RecordId Insert(const std::vector<TFieldValue>& values) override {
        Use use(insert_);
        sqlite3_stmt* stmt = insert_.get();
        // Bindings stay across resets: a parameter that was null and stays null is left alone.
        // The loop runs over plain pointers, which the calls into SQLite cannot be taken to change.
        const std::size_t count = bound_.size();
        const TFieldValue* value = values.data();
        InsertSlot* slot = insertSlots_.data();
        for (std::size_t i = 0; i < count; ++i) {
            const bool null = IsNullValue(value[i]);
            if (!null)
                BindValue(stmt, static_cast<int>(i + 1), value[i], slot[i].Text);
            else if (!slot[i].Null)
                sqlite3_bind_null(stmt, static_cast<int>(i + 1));
            slot[i].Null = null;
        }
        const int result = sqlite3_step(stmt);
        if (result != SQLITE_DONE)
            Fail(db_.get(), Refusal(result, ffeInsertRefused));
        // The rowid is kept per connection and the next insert on it replaces the value, so it is
        // read straight after the step.
        return sqlite3_last_insert_rowid(db_.get());
    }

    void Update(RecordId id, const std::vector<TFieldValue>& values,
                const std::vector<bool>& changed) override {
        // The statement is built per call, since the set of changed columns varies. With the first
        // and third of three columns changed, their values take parameters 1 and 2 and the
        // identity takes 3.
        std::string sets;
        for (std::size_t i = 0; i < bound_.size(); ++i) {
            if (!changed[i])
                continue;
            if (!sets.empty())
                sets += ", ";
            sets += QuoteIdentifier(Cp1252ToUtf8(bound_[i].Name)) + " = ?";
        }
        // An UPDATE with an empty SET list is not valid SQL, so an unchanged record ends here,
        // without a check that it still exists.
        if (sets.empty())
            return;
        Statement update(db_.get(), "UPDATE " + name_ + " SET " + sets + " WHERE rowid = ?");
        // One text per column, alive until the step has run, because BindValue binds in place.
        std::vector<std::string> texts(bound_.size());
        int index = 1;
        for (std::size_t i = 0; i < bound_.size(); ++i)
            if (changed[i])
                BindValue(update.get(), index++, values[i], texts[i]);
        sqlite3_bind_int64(update.get(), index, id);
        const int result = sqlite3_step(update.get());
        if (result != SQLITE_DONE)
            Fail(db_.get(), Refusal(result, ffeUpdateRefused));
        // An UPDATE that matches no row still succeeds, so only the change count shows that the
        // record is gone. SQLite counts a matched row even when its new values equal the old ones.
        if (sqlite3_changes(db_.get()) == 0)
            throw EffDatabaseError(ffeRecordNotFound);
    }

    void Delete(RecordId id) override {
        Use use(delete_);
        sqlite3_bind_int64(delete_.get(), 1, id);
        const int result = sqlite3_step(delete_.get());
        if (result != SQLITE_DONE)
            Fail(db_.get(), Refusal(result, ffeDeleteRefused));
        if (sqlite3_changes(db_.get()) == 0)
            throw EffDatabaseError(ffeRecordNotFound);
    }

    void Empty() override {
        // Emptying needs the table to itself. The flag agrees with the mode of the lock that
        // SqliteConnection took before it built this object.
        if (!exclusive_)
            throw EffDatabaseError(ffeExclusiveUseNeeded);
        Exec(db_.get(), ("DELETE FROM " + name_).c_str(), ffeEmptyRefused);
    }

    bool Exclusive() const override { return exclusive_; }

private:
    void Step(const Statement& statement, TffErrorCode code) {
        // For the single-row queries that come through here: an aggregate gives a row even for an
        // empty table, so any other result is a failure.
        if (sqlite3_step(statement.get()) != SQLITE_ROW)
            Fail(db_.get(), code);
    }

    void ReadRow(sqlite3_stmt* stmt, std::vector<TFieldValue>& values) const {
        values.resize(bound_.size());
        for (std::size_t i = 0; i < bound_.size(); ++i)
            values[i] = ReadValue(stmt, static_cast<int>(i), bound_[i].Type);
    }

    Database db_;
    std::vector<Column> bound_;
    // Held as long as the table object lives; the statements are declared later and so are
    // finalized before it goes.
    std::unique_ptr<LockFile> lock_;
    bool exclusive_;
    std::string name_;
    Statement insert_, fetch_, range_, count_, idRange_, delete_;
    // Per parameter of the insert: its text, bound in place, and whether it is now bound to null.
    struct InsertSlot {
        std::string Text;
        bool Null = true;
    };
    std::vector<InsertSlot> insertSlots_;
};

// Opens tables on one shared database handle. Each SqliteTable keeps its own reference, so a table
// still works after the connection object is destroyed.
class SqliteConnection : public Connection {
public:
    SqliteConnection(Database db, fs::path file) : db_(std::move(db)), file_(std::move(file)) {}

    std::vector<Column> Columns(const std::string& table) override {
        Statement info(db_.get(), "SELECT name, type FROM pragma_table_info(?1)");
        const std::string name = Cp1252ToUtf8(table);
        sqlite3_bind_text(info.get(), 1, name.data(), static_cast<int>(name.size()),
                          SQLITE_TRANSIENT);
        std::vector<Column> columns;
        int result;
        while ((result = sqlite3_step(info.get())) == SQLITE_ROW)
            columns.push_back(ColumnFromDeclaration(Utf8ToCp1252(ColumnText(info.get(), 0)),
                                                    ColumnText(info.get(), 1)));
        if (result != SQLITE_DONE)
            Fail(db_.get(), ffeServerError);
        if (columns.empty())
            throw EffDatabaseError(ffeTableNotFound, table);
        return columns;
    }

    std::unique_ptr<OpenTable> Open(const std::string& table, const std::vector<Column>& bound,
                                    bool exclusive) override {
        auto lock = std::make_unique<LockFile>();
        // The lock comes before any statement is prepared. It then passes to the table object, and
        // if that constructor throws, the lock is destroyed along with it.
        if (!lock->TryLock(LockPath(table),
                           exclusive ? LockFile::Mode::Exclusive : LockFile::Mode::Shared))
            throw EffDatabaseError(ffeTableInUse, table);
        return std::make_unique<SqliteTable>(db_, table, bound, std::move(lock), exclusive);
    }

    void Empty(const std::string& table) override {
        // Called for its exception alone: an unknown table is reported as not found before any
        // lock is tried.
        Columns(table);
        auto lock = std::make_unique<LockFile>();
        if (!lock->TryLock(LockPath(table), LockFile::Mode::Exclusive))
            throw EffDatabaseError(ffeTableInUse, table);
        // A temporary table object does the work and takes the lock with it when the statement
        // ends. No columns are bound, as deleting rows needs none.
        SqliteTable(db_, table, {}, std::move(lock), true).Empty();
    }

private:
    // Beside the database: "<alias>.<table>.lock", the table's name folded to lower case as
    // SQLite compares table names.
    fs::path LockPath(const std::string& table) const {
        fs::path path = file_;
        // Drops ".sqlite", so "demo.sqlite" and the table "Kunder" give "demo.kunder.lock" in the
        // same folder.
        path.replace_extension();
        return path.string() + "." + FileNamePart(table) + ".lock";
    }

    Database db_;
    fs::path file_;
};

// The alias's database file; an alias names a file in server/, matched without case when its
// exact name is not there.
fs::path DatabaseFile(const std::string& alias) {
    // The alias has to be a bare file name, so separators and the dot names are refused. The
    // explicit length 3 keeps the NUL in the searched set; a view made from the literal alone
    // would end before it.
    if (alias.empty() || alias == "." || alias == ".." ||
        alias.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
        throw EffDatabaseError(ffeAliasNotFound, alias);
    const fs::path folder = MachineFolder() / "server";
    const std::string fileName = Cp1252ToUtf8(alias) + ".sqlite";
    std::error_code error;
    fs::path file = folder / fileName;
    if (fs::is_regular_file(file, error))
        return file;
    // With the error argument a missing folder gives an end iterator instead of an exception, so
    // the loop is skipped and the alias is reported as not found.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string candidate = entry.path().filename().string();
        if (QString::fromStdString(candidate).compare(QString::fromStdString(fileName),
                                                      Qt::CaseInsensitive) == 0 &&
            entry.is_regular_file(error))
            return entry.path();
    }
    throw EffDatabaseError(ffeAliasNotFound, alias);
}

// Whether the file is a database with at least one table; a file that is no database at all
// cannot be reached as a server.
bool HoldsTables(sqlite3* db, const fs::path& file) {
    sqlite3_stmt* raw = nullptr;
    // Preparing reads the schema: a file that is no database fails there already.
    int result = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table'",
                                    -1, &raw, nullptr);
    // Finalizes the statement on the throwing path too; after a failed prepare the pointer is null
    // and the deleter is not called.
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> tables(raw, sqlite3_finalize);
    if (result == SQLITE_OK)
        result = sqlite3_step(raw);
    if (result != SQLITE_ROW)
        throw EffDatabaseError(ffeServerNotReachable,
                               Utf8ToCp1252(sqlite3_errmsg(db)) + ": " + file.string());
    return sqlite3_column_int64(raw, 0) > 0;
}

} // namespace

// The order matters: find the file, open it, set the wait and the extended codes, check the
// content, and only then change settings.
std::unique_ptr<Connection> ConnectEmbedded(const std::string& alias) {
    const fs::path file = DatabaseFile(alias);
    sqlite3* handle = nullptr;
    // Never CREATE: a missing database is a missing alias, not a new empty one.
    const int result = sqlite3_open_v2(file.c_str(), &handle,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Wrapped before the result is looked at, since SQLite usually hands out a handle even when
    // opening fails, and that handle must be closed as well.
    Database db(handle, DatabaseCloser{});
    if (result != SQLITE_OK) {
        // The handle is null only when SQLite had no memory for it, and then the text has to come
        // from the result code.
        const std::string reason = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(result);
        throw EffDatabaseError(ffeServerNotReachable, Utf8ToCp1252(reason) + ": " + file.string());
    }
    // A locked database is retried for up to 5000 milliseconds before SQLITE_BUSY comes back,
    // which Refusal reports as ffeTableInUse.
    sqlite3_busy_timeout(handle, 5000);
    sqlite3_extended_result_codes(handle, 1);
    // Only reading until it is known to be a database that holds tables: setting the journal
    // mode would turn an empty file into a database, or convert somebody else's.
    if (HoldsTables(handle, file)) {
        // The journal mode is stored in the file, while the synchronous setting belongs to the
        // connection and has to be made at each connect.
        Exec(handle, "PRAGMA journal_mode=WAL");
        Exec(handle, "PRAGMA synchronous=NORMAL");
    }
    return std::make_unique<SqliteConnection>(std::move(db), file);
}

} // namespace tableserver
