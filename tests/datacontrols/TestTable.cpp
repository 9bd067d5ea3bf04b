#include "TestTable.h"

#include <sqlite3.h>
#include <stdexcept>
#include <string>

namespace {

struct Db {
    sqlite3* handle = nullptr;
    explicit Db(const std::filesystem::path& file, int flags) {
        if (sqlite3_open_v2(file.c_str(), &handle, flags, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + file.string());
    }
    ~Db() { sqlite3_close(handle); }
    void Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }
};

struct Stmt {
    sqlite3_stmt* handle = nullptr;
    Stmt(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &handle, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Stmt() { sqlite3_finalize(handle); }
};

std::filesystem::path FileOf(const std::filesystem::path& machine, const std::string& alias) {
    return machine / "server" / (alias + ".sqlite");
}

} // namespace

void CreateTestTable(const std::filesystem::path& machine, const std::string& alias,
                     const TestTableOptions& options) {
    std::filesystem::create_directories(machine / "server");
    Db db(FileOf(machine, alias), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.Exec(
        R"(CREATE TABLE "Varer" ("Varenr" VARCHAR(20), "Tekst" VARCHAR(40), "Innpris" DOUBLE))");
    if (options.UniqueVarenr)
        db.Exec(R"(CREATE UNIQUE INDEX "VarerVarenr" ON "Varer" ("Varenr"))");
    db.Exec("BEGIN");
    Stmt insert(db.handle, R"(INSERT INTO "Varer" VALUES (?1, ?2, ?3))");
    for (int n = 1; n <= options.Records; ++n) {
        char varenr[16];
        std::snprintf(varenr, sizeof varenr, "A%04d", n);
        const std::string tekst = n == 3 ? "R\u00f8rklammer" : "Vare " + std::to_string(n);
        sqlite3_bind_text(insert.handle, 1, varenr, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert.handle, 2, tekst.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert.handle, 3, 1.5 * n);
        if (sqlite3_step(insert.handle) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db.handle));
        sqlite3_reset(insert.handle);
    }
    db.Exec("COMMIT");
}

int StoredCount(const std::filesystem::path& machine, const std::string& alias) {
    Db db(FileOf(machine, alias), SQLITE_OPEN_READONLY);
    Stmt count(db.handle, R"(SELECT COUNT(*) FROM "Varer")");
    sqlite3_step(count.handle);
    return sqlite3_column_int(count.handle, 0);
}

std::string StoredText(const std::filesystem::path& machine, const std::string& alias,
                       long long rowid, const std::string& field) {
    Db db(FileOf(machine, alias), SQLITE_OPEN_READONLY);
    Stmt read(db.handle, "SELECT \"" + field + "\" FROM \"Varer\" WHERE rowid = ?1");
    sqlite3_bind_int64(read.handle, 1, rowid);
    if (sqlite3_step(read.handle) != SQLITE_ROW)
        return "<none>";
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(read.handle, 0));
    return text ? text : "";
}
