#include "TableTestSupport.h"

#include <cmath>
#include <functional>

namespace {

// Field conversions do not depend on the server; they run on the embedded one.
class FieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        Formats().DecimalSeparator = ',';
        server = TestServer::Create(ServerKind::Embedded);
        varer = std::make_unique<VarerTable>(server->Alias());
        varer->table.Open();
        varer->table.Append();
    }
    TField& Field(const char* name) { return varer->Field(name); }

    TestMachine machine;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<VarerTable> varer;
};

TEST_F(FieldTest, FloatTextIsTheShortestRoundTripWithTheLocaleSeparator) {
    struct Case {
        double value;
        char separator;
        const char* text;
    };
    const Case cases[] = {
        {12.5, ',', "12,5"},    {12.5, '.', "12.5"},  {0.1 + 0.2, ',', "0,30000000000000004"},
        {-3, ',', "-3"},        {1e20, ',', "1E+20"}, {1.5e-7, ',', "1,5E-07"},
        {INFINITY, ',', "INF"},
    };
    for (const Case& c : cases) {
        Formats().DecimalSeparator = c.separator;
        Field("Innpris").SetAsFloat(c.value);
        EXPECT_EQ(Field("Innpris").AsString(), c.text) << c.value;
        if (std::isfinite(c.value)) {
            Field("Rabatt").SetAsString(c.text);
            EXPECT_EQ(Field("Rabatt").AsFloat(), c.value) << c.text;
        }
    }
}

TEST_F(FieldTest, TextsThatAreNoValueOfTheFieldAreRefused) {
    struct Case {
        const char* field;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"Innpris", "12.50", "'12.50' is not a valid floating point value"},
        {"Innpris", "1.234,5", "'1.234,5' is not a valid floating point value"},
        {"Innpris", "abc", "'abc' is not a valid floating point value"},
        {"Levernr", "1,5", "'1,5' is not a valid integer value"},
        {"Avdeling", "40000",
         "40000 is not a valid value for field 'Avdeling'. The allowed range is -32768 to 32767"},
        {"Arbeid", "kanskje", "'kanskje' is not a valid boolean value"},
        {"SistInn", "32.13.2024", "'32.13.2024' is not a valid date and time"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf([&] { Field(c.field).SetAsString(c.text); }), c.message) << c.field;
        EXPECT_TRUE(Field(c.field).IsNull()) << c.field;
    }
    EXPECT_EQ(ErrorOf([&] { Field("Tekst").AsFloat(); }), "'' is not a valid floating point value");
}

// A float field reads its text by the run-time library's conversion, as StrToFloatOrZero does:
// the same grammar and the same errors, the range ends included.
TEST_F(FieldTest, FloatTextsFollowTheRunTimeLibrarysConversion) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {{",", 0.0}, {"5E", 5.0}, {"1E-400", 0.0}, {" -2,5e1 ", -25.0}};
    for (const Case& c : cases) {
        Field("Innpris").SetAsString(c.text);
        EXPECT_EQ(Field("Innpris").AsFloat(), c.value) << c.text;
        Field("Tekst").SetAsString(c.text);
        EXPECT_EQ(Field("Tekst").AsFloat(), c.value) << c.text;
    }
    try {
        Field("Rabatt").SetAsString("1E400");
        ADD_FAILURE() << "no error";
    } catch (const EOverflow& e) {
        EXPECT_EQ(e.Message(), "Floating point overflow");
    }
    EXPECT_TRUE(Field("Rabatt").IsNull());

    // A float field's text, unlike a price column, has no length limit: typed into the grid,
    // several hundred digits are read as the number they denote.
    Field("Rabatt").SetAsString(std::string(300, '1'));
    EXPECT_DOUBLE_EQ(Field("Rabatt").AsFloat(), 1.1111111111111111e299);
    Field("Rabatt").SetAsString("0," + std::string(2000, '0') + "1E2000");
    EXPECT_DOUBLE_EQ(Field("Rabatt").AsFloat(), 0.1);
    EXPECT_THROW(Field("Rabatt").SetAsString(std::string(2000, '9')), EOverflow);
}

TEST_F(FieldTest, TextsConvertToEachKind) {
    Field("Innpris").SetAsString(" 12,50 ");
    EXPECT_EQ(Field("Innpris").AsFloat(), 12.5);
    Field("Innpris").SetAsString("");
    EXPECT_TRUE(Field("Innpris").IsNull());
    EXPECT_EQ(Field("Innpris").AsFloat(), 0);
    Field("Arbeid").SetAsString("t");
    EXPECT_TRUE(Field("Arbeid").AsBoolean());
    Field("Arbeid").SetAsString("FALSE");
    EXPECT_FALSE(Field("Arbeid").AsBoolean());
    Field("Levernr").SetAsFloat(2.5);
    EXPECT_EQ(Field("Levernr").AsInteger(), 2);
    Field("Levernr").SetAsFloat(3.5);
    EXPECT_EQ(Field("Levernr").AsInteger(), 4);
    Field("SistInn").SetAsString("17.05.2024 13:45:00");
    EXPECT_EQ(Field("SistInn").AsDateTime(), QDateTime(QDate(2024, 5, 17), QTime(13, 45)));
    Field("SistUt").SetAsFloat(45429.5);
    EXPECT_EQ(Field("SistUt").AsDateTime(), QDateTime(QDate(2024, 5, 17), QTime(12, 0)));
    EXPECT_DOUBLE_EQ(Field("SistUt").AsFloat(), 45429.5);
    Field("Tekst").SetAsFloat(0.5);
    EXPECT_EQ(Field("Tekst").AsString(), "0,5");
    EXPECT_EQ(Field("Tekst").AsFloat(), 0.5);
    // Texts are cut to the field's size: Enhet holds 3.
    Field("Enhet").SetAsString("STYKK");
    EXPECT_EQ(Field("Enhet").AsString(), "STY");
}

TEST(CreateFieldTest, MakesTheNamedClassAndRefusesAnUnknownOne) {
    TffTable table;
    table.SetName("Vtable");
    auto memo = CreateField({"VtableNotat", "TMemoField", "Notat", 0, true}, table);
    auto text = CreateField({"VtableTekst", "TStringField", "Tekst", 40, false}, table);
    EXPECT_STREQ(memo->ClassName(), "TMemoField");
    EXPECT_EQ(memo->DataType(), ftMemo);
    EXPECT_EQ(text->Size(), 40);
    EXPECT_EQ(text->Name(), "VtableTekst");
    ASSERT_EQ(table.Fields().size(), 2u);
    EXPECT_EQ(table.Fields()[1], text.get());
    EXPECT_EQ(ErrorOf([&] {
                  CreateField({"X", "TWidgetField", "X", 0, false}, table);
              }),
              "Class TWidgetField not found");
}

} // namespace
