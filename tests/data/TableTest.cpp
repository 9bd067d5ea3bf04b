#include "ChildProcess.h"
#include "TableTestSupport.h"
#include "import/VarerFields.h"
#include "runtime/Cp1252.h"

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <iterator>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using TableTest = ServerTest;
VK_ON_BOTH_SERVERS(TableTest);

std::string Article(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "K%05d", n);
    return text;
}

void PostArticles(VarerTable& varer, int from, int to) {
    for (int n = from; n <= to; ++n) {
        varer.table.Append();
        SetImportFields(varer, Article(n));
        varer.table.Post();
    }
}

TEST_P(TableTest, OpensWithTheFortyFieldsBoundAndSizedByTheServer) {
    server->Exec("DROP TABLE \"Varer\"");
    server->CreateTable("Varer", "\"Varenr\" VARCHAR(12), \"Tekst\" VARCHAR(40)");
    TffTable table;
    table.SetName("Vtable");
    table.SetDatabaseName(server->Alias());
    table.SetTableName("Varer");
    auto varenr = CreateField({"VtableVarenr", "TStringField", "Varenr", 0, false}, table);
    EXPECT_EQ(varenr->Size(), 20); // the class's default until the server says otherwise
    table.Open();
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_EQ(varenr->Size(), 12);
    EXPECT_EQ(table.Fields().size(), 1u);
    table.Append();
    varenr->SetAsString("ABCDEFGHIJKLMNOP");
    EXPECT_EQ(varenr->AsString(), "ABCDEFGHIJKL");
    table.Close();

    // Without persistent fields, the table makes one for every server field while it is open.
    TffTable plain;
    plain.SetDatabaseName(server->Alias());
    plain.SetTableName("Varer");
    plain.Open();
    ASSERT_EQ(plain.Fields().size(), 2u);
    EXPECT_EQ(plain.Fields()[1]->FieldName(), "Tekst");
    EXPECT_EQ(plain.Fields()[1]->Size(), 40);
    plain.Close();
    EXPECT_TRUE(plain.Fields().empty());
}

// The schema under db/ that the server was provisioned from declares the fields of the stored
// list, in its order: each server field makes the field object the list names, of its size.
TEST_P(TableTest, TheSchemaDeclaresTheStoredFieldList) {
    VarerTable stored(server->Alias());
    TffTable plain;
    plain.SetDatabaseName(server->Alias());
    plain.SetTableName("Varer");
    plain.Open();
    ASSERT_EQ(plain.Fields().size(), VarerFieldCount);
    for (std::size_t i = 0; i < VarerFieldCount; ++i) {
        const TField& made = *plain.Fields()[i];
        const TField& listed = *stored.fields[i];
        EXPECT_EQ(made.FieldName(), listed.FieldName()) << i;
        EXPECT_STREQ(made.ClassName(), listed.ClassName()) << listed.FieldName();
        EXPECT_EQ(made.Size(), listed.Size()) << listed.FieldName();
    }
}

// Each declared type that both servers know makes its field class; one that makes no field is
// left out of the default fields.
TEST_P(TableTest, DeclaredTypesMakeTheirFieldClasses) {
    struct Case {
        const char* declared;
        const char* className;
        int size;
    };
    const Case cases[] = {
        {"VARCHAR(5)", "TStringField", 5}, {"CHAR(3)", "TStringField", 3},
        {"VARCHAR", "TMemoField", 0},      {"TEXT", "TMemoField", 0},
        {"INTEGER", "TIntegerField", 0},   {"INT", "TIntegerField", 0},
        {"SMALLINT", "TSmallintField", 0}, {"REAL", "TFloatField", 0},
        {"FLOAT", "TFloatField", 0},       {"DOUBLE PRECISION", "TFloatField", 0},
        {"BOOLEAN", "TBooleanField", 0},   {"TIMESTAMP", "TDateTimeField", 0},
        {"NUMERIC", nullptr, 0},
    };
    std::string columns;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        columns += (i ? ", \"F" : "\"F") + std::to_string(i) + "\" " + cases[i].declared;
    server->CreateTable("Typer", columns);
    TffTable plain;
    plain.SetDatabaseName(server->Alias());
    plain.SetTableName("Typer");
    plain.Open();
    std::size_t made = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        TField* field = plain.FindField("F" + std::to_string(i));
        if (!c.className) {
            EXPECT_EQ(field, nullptr) << c.declared;
            continue;
        }
        ++made;
        ASSERT_NE(field, nullptr) << c.declared;
        EXPECT_STREQ(field->ClassName(), c.className) << c.declared;
        EXPECT_EQ(field->Size(), c.size) << c.declared;
    }
    EXPECT_EQ(plain.Fields().size(), made);
}

TEST_P(TableTest, BindingRefusesAMissingFieldOrAnotherType) {
    struct Case {
        TFieldDescription field;
        const char* message;
    };
    const Case cases[] = {
        {{"VtableMangler", "TStringField", "Mangler", 0, false},
         "Vtable: Field 'Mangler' not found"},
        {{"VtableTekst", "TFloatField", "Tekst", 0, false},
         "Vtable: Type mismatch for field 'Tekst', expecting: Float actual: String"},
        {{"VtableInnpris", "TStringField", "Innpris", 0, false},
         "Vtable: Type mismatch for field 'Innpris', expecting: String actual: Float"},
        {{"VtableArbeid", "TIntegerField", "Arbeid", 0, false},
         "Vtable: Type mismatch for field 'Arbeid', expecting: Integer actual: Boolean"},
        {{"VtableNotat", "TStringField", "Notat", 0, false},
         "Vtable: Type mismatch for field 'Notat', expecting: String actual: Memo"},
        {{"VtableAvdeling", "TIntegerField", "Avdeling", 0, false},
         "Vtable: Type mismatch for field 'Avdeling', expecting: Integer actual: Smallint"},
    };
    for (const Case& c : cases) {
        VarerTable varer(server->Alias());
        auto extra = CreateField(c.field, varer.table);
        EXPECT_EQ(ErrorOf([&] { varer.table.Open(); }), c.message);
        EXPECT_FALSE(varer.table.Active());
        EXPECT_EQ(varer.table.State(), dsInactive);
    }
}

TEST_P(TableTest, PostedRecordReadsBackAsSetAndIsUnicodeOnTheServer) {
    {
        VarerTable varer(server->Alias());
        varer.table.Open();
        varer.table.Append();
        EXPECT_EQ(varer.table.State(), dsInsert);
        SetImportFields(varer, "K220170");
        varer.Field("Rabatt").SetAsFloat(0.1 + 0.2);
        varer.Field("Levernr").SetAsInteger(-7);
        varer.Field("Avdeling").SetAsString("12");
        varer.Field("Notat").SetAsString(std::string(300, 'n') + "\xE6\xF8\xE5");
        varer.Field("SistInn").SetAsDateTime(QDateTime(QDate(2024, 5, 17), QTime(13, 45, 0, 250)));
        varer.table.Post();
        EXPECT_EQ(varer.table.State(), dsBrowse);
        EXPECT_EQ(varer.table.RecordCount(), 1);
        EXPECT_EQ(varer.table.RecNo(), 1);
        EXPECT_EQ(varer.Field("Varenr").AsString(), "K220170");
    }
    VarerTable varer(server->Alias());
    varer.table.Open();
    ASSERT_EQ(varer.table.RecordCount(), 1);
    EXPECT_EQ(varer.Field("Varenr").AsString(), "K220170");
    EXPECT_EQ(varer.Field("Tekst").AsString(), "R\xD8RKLAMMER 22 MM");
    // Numbers equal and different take turns: Innpris, Rabatt, Kostpris, Utpris.
    EXPECT_EQ(varer.Field("Innpris").AsFloat(), 12.5);
    EXPECT_EQ(varer.Field("Innpris").AsString(), "12,5");
    EXPECT_EQ(varer.Field("Rabatt").AsFloat(), 0.1 + 0.2);
    EXPECT_EQ(varer.Field("Kostpris").AsFloat(), 12.5);
    EXPECT_EQ(varer.Field("Utpris").AsFloat(), 12.5);
    EXPECT_EQ(varer.Field("Levernr").AsInteger(), -7);
    EXPECT_EQ(varer.Field("Avdeling").AsInteger(), 12);
    EXPECT_EQ(varer.Field("Notat").AsString(), std::string(300, 'n') + "\xE6\xF8\xE5");
    EXPECT_EQ(varer.Field("SistInn").AsDateTime(),
              QDateTime(QDate(2024, 5, 17), QTime(13, 45, 0, 250)));
    EXPECT_TRUE(varer.Field("PaaslagProsent").AsBoolean());
    EXPECT_EQ(varer.Field("PaaslagProsent").AsString(), "True");
    EXPECT_EQ(varer.Field("Arbeid").AsString(), "False");
    EXPECT_TRUE(varer.Field("Spesifikasjon").IsNull());
    EXPECT_TRUE(varer.Field("SistUt").IsNull());

    // Another client reads proper Unicode: U+00D8 is C3 98 in UTF-8.
    EXPECT_EQ(server->Scalar("SELECT \"Tekst\" FROM \"Varer\""), "R\xC3\x98RKLAMMER 22 MM");
    EXPECT_EQ(server->Scalar("SELECT \"LeverNavn\" FROM \"Varer\""), "Drammik");
}

// Records posted one after another reuse the memory of the texts before them: ASCII texts and
// Windows-1252 letters (the five undefined bytes among them) take turns, a text follows a longer
// one, a field stays null after a text. Each reads back as set, and as Unicode on the server.
TEST_P(TableTest, TextsOfEveryKindFollowOneAnotherIntact) {
    std::string high;
    for (int b = 0x80; b <= 0xFF; ++b)
        high += static_cast<char>(b);
    struct Texts {
        std::optional<std::string> Tekst, Notat;
    };
    const Texts records[] = {
        {"R\xD8RKLAMMER 22 MM", "ASCII only, longer than a string holds in itself"},
        {"AB", high},
        {"\x81\x8D\x8F\x90\x9D undefined", std::nullopt},
        {std::nullopt, "kort"},
        {"ASCII again, forty bytes of it, exactly", std::string(40, 'x') + "\xE6\xF8\xE5\x9D"},
    };
    {
        VarerTable varer(server->Alias());
        varer.table.Open();
        for (std::size_t i = 0; i < std::size(records); ++i) {
            varer.table.Append();
            varer.Field("Varenr").SetAsString(Article(static_cast<int>(i)));
            if (records[i].Tekst)
                varer.Field("Tekst").SetAsString(*records[i].Tekst);
            if (records[i].Notat)
                varer.Field("Notat").SetAsString(*records[i].Notat);
            varer.table.Post();
        }
    }
    VarerTable varer(server->Alias());
    varer.table.Open();
    ASSERT_EQ(varer.table.RecordCount(), static_cast<int>(std::size(records)));
    for (std::size_t i = 0; i < std::size(records); ++i, varer.table.Next()) {
        EXPECT_EQ(varer.Field("Varenr").AsString(), Article(static_cast<int>(i)));
        for (const auto& [name, text] :
             {std::pair{"Tekst", records[i].Tekst}, std::pair{"Notat", records[i].Notat}}) {
            EXPECT_EQ(varer.Field(name).IsNull(), !text) << name << " " << i;
            EXPECT_EQ(varer.Field(name).AsString(), text.value_or("")) << name << " " << i;
            if (text) {
                EXPECT_EQ(server->Scalar(std::string("SELECT \"") + name +
                                         "\" FROM \"Varer\" WHERE \"Varenr\" = '" +
                                         Article(static_cast<int>(i)) + "'"),
                          Cp1252ToQString(*text).toUtf8().toStdString())
                    << name << " " << i;
            }
        }
    }
}

TEST_P(TableTest, CancelDropsTheAppendedRecordAndAppendEndsAPendingOne) {
    VarerTable varer(server->Alias());
    varer.table.Open();
    PostArticles(varer, 1, 1);

    varer.table.Append();
    varer.Field("Varenr").SetAsString("DROPPED");
    varer.table.Cancel();
    EXPECT_EQ(varer.table.State(), dsBrowse);
    EXPECT_EQ(varer.Field("Varenr").AsString(), Article(1));
    EXPECT_EQ(server->Count(), 1);

    // A pending record holding changes is posted by the next append...
    varer.table.Append();
    varer.Field("Varenr").SetAsString("PENDING");
    varer.table.Append();
    EXPECT_EQ(varer.table.State(), dsInsert);
    EXPECT_EQ(server->Count(), 2);
    // ...one holding none is dropped.
    varer.table.Append();
    EXPECT_EQ(server->Count(), 2);
    varer.table.Cancel();
    EXPECT_EQ(varer.table.RecordCount(), 2);
    EXPECT_EQ(server->Scalar("SELECT max(\"Varenr\") FROM \"Varer\""), "PENDING");

    // Closing drops a record still being inserted.
    varer.table.Append();
    varer.Field("Varenr").SetAsString("CLOSED");
    varer.table.Close();
    EXPECT_EQ(server->Count(), 2);
}

TEST_P(TableTest, ATextHoldingANulIsRefusedAndNothingOfTheRecordIsStored) {
    {
        VarerTable varer(server->Alias());
        varer.table.Open();
        PostArticles(varer, 1, 1);
    }
    struct Case {
        const char* field;
        std::string text;
        bool edit; // of the stored record, else a new one
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"Varenr", "A\0B"s, false},
        {"Tekst", "NUL\0INSIDE"s, false},
        {"Notat", "\0"s, false},
        {"Tekst", "ENDRET\0"s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        VarerTable varer(server->Alias());
        varer.table.Open();
        if (c.edit) {
            varer.table.Edit();
        } else {
            varer.table.Append();
            SetImportFields(varer, "NY");
        }
        varer.Field(c.field).SetAsString(c.text);
        EXPECT_EQ(ErrorOf([&] { varer.table.Post(); }),
                  "Vtable: Field '" + std::string(c.field) +
                      "' holds a NUL character, which the table cannot store");
        EXPECT_EQ(varer.table.State(), c.edit ? dsEdit : dsInsert);
        varer.table.Cancel();
        EXPECT_EQ(server->Count(), 1);
        EXPECT_EQ(server->Scalar("SELECT \"Tekst\" FROM \"Varer\""), "R\xC3\x98RKLAMMER 22 MM");
    }
}

TEST_P(TableTest, CancelDropsThePendingRecordAlsoWhenTheCurrentOneCannotBeReadAgain) {
    VarerTable varer(server->Alias());
    varer.table.Open();
    PostArticles(varer, 1, 2);
    varer.table.First();
    for (TDataSetState state : {dsEdit, dsInsert}) {
        SCOPED_TRACE(state == dsEdit ? "edit" : "insert");
        if (state == dsEdit)
            varer.table.Edit();
        else
            varer.table.Append();
        varer.Field("Varenr").SetAsString("PENDING");
        if (state == dsInsert)
            server->Exec("DROP TABLE \"Varer\""); // by another client, under the open table
        // The failed re-reading is reported, after the pending record is gone.
        const std::string failure = ErrorOf([&] { varer.table.Cancel(); });
        EXPECT_EQ(failure.rfind(state == dsEdit ? "<no error>" : "FlashFiler: ", 0), 0u) << failure;
        EXPECT_EQ(varer.table.State(), dsBrowse);
        EXPECT_FALSE(varer.table.Modified());
        EXPECT_NE(varer.Field("Varenr").AsString(), "PENDING");
    }
}

TEST_P(TableTest, NavigatesEditsDeletesAndReadsWindows) {
    VarerTable varer(server->Alias());
    TffTable& table = varer.table;
    table.Open();
    EXPECT_TRUE(table.Bof());
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.RecNo(), 0);
    PostArticles(varer, 1, 5);

    table.First();
    EXPECT_TRUE(table.Bof());
    EXPECT_EQ(varer.Field("Varenr").AsString(), Article(1));
    table.Prior();
    EXPECT_TRUE(table.Bof());
    EXPECT_EQ(table.RecNo(), 1);
    table.Next();
    table.Next();
    EXPECT_EQ(varer.Field("Varenr").AsString(), Article(3));
    table.Last();
    EXPECT_TRUE(table.Eof());
    table.Next();
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.RecNo(), 5);
    table.SetRecNo(2);
    EXPECT_EQ(varer.Field("Varenr").AsString(), Article(2));

    const auto window = table.ReadRecordTexts(2, 10);
    ASSERT_EQ(window.size(), 4u);
    EXPECT_EQ(window[0][0], Article(2));
    EXPECT_EQ(window[3][0], Article(5));
    EXPECT_EQ(window[0][7], "12,5");
    EXPECT_EQ(window[0][13], "True");
    EXPECT_EQ(table.RecNo(), 2); // reading a window does not move

    table.Edit();
    varer.Field("Tekst").SetAsString("Endret");
    EXPECT_EQ(table.ReadRecordTexts(2, 1)[0][1], "Endret");
    table.Post();
    EXPECT_EQ(server->Scalar("SELECT \"Tekst\" FROM \"Varer\" WHERE \"Varenr\" = 'K00002'"),
              "Endret");
    EXPECT_EQ(server->Scalar("SELECT \"Innpris\" FROM \"Varer\" WHERE \"Varenr\" = 'K00002'"),
              "12.5"); // an edit writes only what changed

    table.SetRecNo(3);
    table.Delete();
    EXPECT_EQ(table.RecordCount(), 4);
    EXPECT_EQ(server->Count(), 4);
    EXPECT_EQ(varer.Field("Varenr").AsString(), Article(4));
    const auto after = table.ReadRecordTexts(1, 4);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[2][0], Article(4));
    EXPECT_EQ(table.RecNo(), 3);

    // A record another client added shows after a refresh; the current record stays current.
    server->Exec("INSERT INTO \"Varer\" (\"Varenr\") VALUES ('FREMMED')");
    EXPECT_EQ(table.RecordCount(), 4);
    table.Refresh();
    EXPECT_EQ(table.RecordCount(), 5);
    EXPECT_EQ(varer.Field("Varenr").AsString(), Article(4));
    table.Last();
    EXPECT_EQ(varer.Field("Varenr").AsString(), "FREMMED");
}

TEST_P(TableTest, ExclusiveUseIsRefusedWhileAnotherProcessHasTheTableOpen) {
    const std::string alias = server->Alias();
    ChildProcess other([&](ChildProcess& self) {
        VarerTable varer(alias);
        varer.table.Open(); // shared
        self.Tell("open");
        self.Hear();
        return 0;
    });
    ASSERT_EQ(other.Read(), "open");

    VarerTable exclusive(alias, true);
    EXPECT_EQ(CodeOf([&] { exclusive.table.Open(); }), ffeTableInUse);
    EXPECT_EQ(ErrorOf([&] { exclusive.table.Open(); }),
              "FlashFiler: Table is in use by another client: Varer [$2804/10244]");
    EXPECT_FALSE(exclusive.table.Active());

    VarerTable shared(alias);
    shared.table.Open();
    EXPECT_TRUE(shared.table.Active());
    shared.table.Close();

    other.Say("done");
    EXPECT_EQ(other.Wait(), 0);
    exclusive.table.Open();
    EXPECT_TRUE(exclusive.table.Active());

    // Now held exclusively here: another process gets no shared use either.
    ChildProcess late([&](ChildProcess& self) {
        VarerTable varer(alias);
        self.Tell(std::to_string(CodeOf([&] { varer.table.Open(); })));
        return 0;
    });
    EXPECT_EQ(late.Read(), std::to_string(ffeTableInUse));
}

TEST_P(TableTest, EmptyTableNeedsTheTableForItself) {
    {
        VarerTable varer(server->Alias());
        varer.table.Open();
        PostArticles(varer, 1, 3);
    }
    VarerTable other(server->Alias());
    other.table.Open();

    VarerTable vtable(server->Alias(), true);
    EXPECT_EQ(CodeOf([&] { vtable.table.EmptyTable(); }), ffeTableInUse);
    EXPECT_EQ(server->Count(), 3);

    other.table.Close();
    // The emptying command's order: close, exclusive on, empty, exclusive off, open.
    vtable.table.Close();
    vtable.table.SetExclusive(true);
    vtable.table.EmptyTable();
    vtable.table.SetExclusive(false);
    vtable.table.Open();
    EXPECT_EQ(server->Count(), 0);
    EXPECT_EQ(vtable.table.RecordCount(), 0);

    // Open for shared use it may not empty; open exclusively it may, and shows the empty table.
    PostArticles(vtable, 1, 2);
    EXPECT_EQ(CodeOf([&] { vtable.table.EmptyTable(); }), ffeExclusiveUseNeeded);
    vtable.table.Close();
    vtable.table.SetExclusive(true);
    vtable.table.Open();
    vtable.table.Append();
    vtable.Field("Varenr").SetAsString("DISCARDED");
    vtable.table.EmptyTable();
    EXPECT_EQ(vtable.table.State(), dsBrowse);
    EXPECT_EQ(vtable.table.RecordCount(), 0);
    EXPECT_EQ(server->Count(), 0);
    PostArticles(vtable, 1, 1);
    EXPECT_EQ(vtable.table.RecordCount(), 1);
}

TEST_P(TableTest, ARefusedInsertLeavesNothingHalfInserted) {
    server->CreateTable("Streng", "\"Varenr\" VARCHAR(20) CHECK (\"Varenr\" <> 'BAD'), "
                                  "\"Tekst\" VARCHAR(40)");
    TffTable table;
    table.SetName("Vtable");
    table.SetDatabaseName(server->Alias());
    table.SetTableName("Streng");
    auto varenr = CreateField({"VtableVarenr", "TStringField", "Varenr", 0, false}, table);
    auto tekst = CreateField({"VtableTekst", "TStringField", "Tekst", 0, false}, table);
    table.Open();
    table.Append();
    varenr->SetAsString("GOOD");
    table.Post();

    table.Append();
    varenr->SetAsString("BAD");
    tekst->SetAsString("half");
    const std::string message = ErrorOf([&] { table.Post(); });
    EXPECT_EQ(message.rfind("FlashFiler: Insert refused by the server: ", 0), 0u) << message;
    EXPECT_NE(message.find("[$2806/10246]"), std::string::npos) << message;
    EXPECT_EQ(table.State(), dsInsert); // still the caller's to cancel
    table.Cancel();
    EXPECT_EQ(server->Count("Streng"), 1);
    EXPECT_EQ(table.RecordCount(), 1);
    table.Append();
    varenr->SetAsString("NEXT");
    table.Post();
    EXPECT_EQ(server->Count("Streng"), 2);
    EXPECT_EQ(table.RecNo(), 2);
}

TEST_P(TableTest, PostedRecordsSurviveTheProcessBeingKilled) {
    const std::string alias = server->Alias();
    ChildProcess importer([&](ChildProcess& self) -> int {
        VarerTable varer(alias, true);
        varer.table.Open();
        for (int n = 1;; ++n) {
            varer.table.Append();
            SetImportFields(varer, Article(n));
            varer.table.Post();
            self.Tell(std::to_string(n));
        }
    });
    int posted = 0;
    while (posted < 40) {
        const std::string line = importer.Read();
        ASSERT_FALSE(line.empty() || line.starts_with("error")) << line;
        posted = std::stoi(line);
    }
    importer.Kill(SIGKILL);
    const int status = importer.Wait();
    EXPECT_TRUE(WIFSIGNALED(status));

    // The killed client's exclusive use ends with it; a network server notices the dropped
    // session a moment later, and may still commit the insert it was given.
    VarerTable varer(alias, true);
    for (int attempt = 0; attempt < 100 && !varer.table.Active(); ++attempt) {
        if (CodeOf([&] { varer.table.Open(); }) == ffeTableInUse)
            ::usleep(50000);
    }
    ASSERT_TRUE(varer.table.Active());
    const int stored = server->Count();
    EXPECT_GE(stored, posted);
    EXPECT_EQ(varer.table.RecordCount(), stored);
    for (int n = 1; n <= posted; ++n)
        EXPECT_EQ(server->Scalar("SELECT count(*) FROM \"Varer\" WHERE \"Varenr\" = '" +
                                 Article(n) + "'"),
                  "1");
}

TEST_P(TableTest, AMissingAliasOrTableIsReported) {
    VarerTable missing("Finnesikke");
    EXPECT_EQ(ErrorOf([&] { missing.table.Open(); }),
              "FlashFiler: Alias not found: Finnesikke [$2801/10241]");
    EXPECT_EQ(CodeOf([&] { missing.table.EmptyTable(); }), ffeAliasNotFound);
    EXPECT_FALSE(std::filesystem::exists(machine.Path() / "server" / "Finnesikke.sqlite"));

    VarerTable noTable(server->Alias());
    noTable.table.SetTableName("Mangler");
    EXPECT_EQ(ErrorOf([&] { noTable.table.Open(); }),
              "FlashFiler: Table not found: Mangler [$2805/10245]");
}

TEST_P(TableTest, NamesAreQuotedIdentifiersNotSql) {
    // A table whose name and field carry quotes and SQL is reached as that name, nothing more.
    server->Exec("CREATE TABLE \"Va\"\"rer; DROP TABLE Varer\" (" +
                 std::string(GetParam() == ServerKind::Postgres
                                 ? "\"_identity\" BIGINT GENERATED ALWAYS AS IDENTITY, "
                                 : "") +
                 "\"Fe\"\"lt\" VARCHAR(10))");
    TffTable table;
    table.SetDatabaseName(server->Alias());
    table.SetTableName("Va\"rer; DROP TABLE Varer");
    auto field = CreateField({"F", "TStringField", "Fe\"lt", 0, false}, table);
    table.Open();
    table.Append();
    field->SetAsString("x'); DROP TABLE \"Varer\"; --");
    table.Post();
    table.Close();
    EXPECT_EQ(server->Count(), 0); // "Varer" is still there
    EXPECT_EQ(server->Scalar("SELECT \"Fe\"\"lt\" FROM \"Va\"\"rer; DROP TABLE Varer\""),
              "x'); DROP ");
}

// The embedded server never creates a database; a file in its place that is none of ours is
// refused as it stands.
TEST(EmbeddedFileTest, AFileWithoutTablesOrNoDatabaseIsLeftUnchanged) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* messageStart;
    };
    auto write = [](std::string bytes) {
        return [bytes](const std::filesystem::path& file) { WriteBytes(file, bytes); };
    };
    const Case cases[] = {
        {"zero-length", write(""), "FlashFiler: Table not found: Varer [$2805/10245]"},
        {"database without tables",
         [](const std::filesystem::path& file) {
             sqlite3* db = nullptr;
             sqlite3_open(file.c_str(), &db);
             sqlite3_exec(db, "PRAGMA user_version = 7", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         "FlashFiler: Table not found: Varer [$2805/10245]"},
        {"text file", write("Varenr;Tekst\r\nK220170;RØRKLAMMER\r\n" + std::string(600, 'x')),
         "FlashFiler: Server not reachable: file is not a database: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine machine;
        WriteClientConfiguration("SingleUser", "");
        const std::filesystem::path folder = machine.Path() / "server";
        std::filesystem::create_directories(folder);
        const std::filesystem::path file = folder / "Drammik.sqlite";
        c.make(file);
        const std::string before = ReadBytes(file);

        VarerTable varer("Drammik", true);
        const std::string message = ErrorOf([&] { varer.table.Open(); });
        EXPECT_EQ(message.rfind(c.messageStart, 0), 0u) << message;
        EXPECT_EQ(ErrorOf([&] { varer.table.EmptyTable(); }), message);
        EXPECT_FALSE(varer.table.Active());
        EXPECT_TRUE(ReadBytes(file) == before) << "the file was changed";
        for (const char* beside : {"-wal", "-shm", "-journal"})
            EXPECT_FALSE(std::filesystem::exists(file.string() + beside)) << beside;
    }
}

} // namespace
