#pragma once

#include <filesystem>
#include <string>

// A small "Varer" table in an embedded server's database file, written with SQLite itself so
// the grid's tests read what the table layer really stored.
struct TestTableOptions {
    int Records = 5;
    // A unique index on Varenr, so that a duplicate is refused by the server.
    bool UniqueVarenr = false;
};

// Creates <machine>/server/<alias>.sqlite with a table "Varer" of the fields Varenr String 20,
// Tekst String 40 and Innpris Float, filled with records "A0001".."A<n>", "Vare 1".. (the third
// one "Rørklammer"), 1.5 * n.
void CreateTestTable(const std::filesystem::path& machine, const std::string& alias,
                     const TestTableOptions& options);

// The records in the file now (read with SQLite, not through the table layer).
int StoredCount(const std::filesystem::path& machine, const std::string& alias);
// The text of one field of the record with this rowid, UTF-8; "<none>" when it is missing.
std::string StoredText(const std::filesystem::path& machine, const std::string& alias,
                       long long rowid, const std::string& field);
