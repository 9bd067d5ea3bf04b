/*
 * Builds the table, its optional index and its rows as one SQL script, run by a single Exec call.
 */
#include "TestTable.h"

#include <cstdio>
#include <string>

void CreateTestTable(TestServer& server, const TestTableOptions& options) {
    std::string sql =
        R"(CREATE TABLE "Varer" ("Varenr" VARCHAR(20), "Tekst" VARCHAR(40), "Innpris" DOUBLE);)";
    if (options.UniqueVarenr)
        sql += R"(CREATE UNIQUE INDEX "VarerVarenr" ON "Varer" ("Varenr");)";
    // One transaction spares SQLite a commit for each row.
    sql += "BEGIN;";
    for (int n = 1; n <= options.Records; ++n) {
        char values[96];
        // Seventeen significant digits let a double be read back exactly.
        std::snprintf(values, sizeof values, "('A%04d', '%s', %.17g);", n,
                      n == 3 ? "R\u00f8rklammer" : ("Vare " + std::to_string(n)).c_str(), 1.5 * n);
        sql += std::string(R"(INSERT INTO "Varer" VALUES )") + values;
    }
    sql += "COMMIT;";
    server.Exec(sql);
}
