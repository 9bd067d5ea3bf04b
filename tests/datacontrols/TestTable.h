#pragma once

#include "TestServers.h"

// A small "Varer" table for the grid's tests, written with SQLite itself so that the tests read
// what the table layer really stored.
struct TestTableOptions {
    int Records = 5;
    // A unique index on Varenr, so that a duplicate is refused by the server.
    bool UniqueVarenr = false;
};

// Creates in the server's database a table "Varer" of the fields Varenr String 20, Tekst String
// 40 and Innpris Float, filled with records "A0001".."A<n>", "Vare 1".. (the third one
// "Rørklammer"), 1.5 * n.
void CreateTestTable(TestServer& server, const TestTableOptions& options);
