// "Start prosess": the import run, end to end over a real table server, records read back through
// a connection of their own.
#include "ImportFixture.h"

#include "data/Table.h"
#include "datacontrols/DBGrid.h"
#include "datacontrols/DBNavigator.h"
#include "forms/BitBtn.h"
#include "forms/Edit.h"
#include "forms/Label.h"
#include "runtime/Cp1252.h"
#include "runtime/FormatSettings.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QToolButton>

namespace {

// The fields an import writes. The worked example expects null in the others, so a field newly
// filled by the import belongs here.
const char* const FilledFields[] = {"Varenr",    "Tekst",      "Interntekst",    "Enhet",
                                    "Gruppe",    "Innpris",    "Kostpris",       "Utpris",
                                    "LeverNavn", "Arbeid",     "PaaslagProsent", "Egenproduksjon",
                                    "ToEnheter", "IBestilling"};

// "RØRKLAMMER 22 MM" with the Ø as the DOS byte.
const std::string WorkedLine =
    PriceFileLine("K220170", "R\x9DRKLAMMER 22 MM", "KL22", "STK", "12,50", "G1020");
// The same Ø is \x9D in the price file, \xD8 in the caption and \xC3\x98 in a stored record. The
// price is written with a point and right-aligned in ten places after a blank, whatever the
// separator in the file.
const std::string WorkedStatus = "K220170 R\xD8RKLAMMER 22 MM KL22 STK      12.50";

// Line i carries the number 100000 + i and the price i,25, so Lines(5, 6) gives V100006 to V100010
// with prices 6,25 to 10,25. Each line ends in \r\n, the last one too, so results can be joined.
std::string Lines(int count, int firstNumber = 1) {
    std::string text;
    for (int i = firstNumber; i < firstNumber + count; ++i)
        text += PriceFileLine("V" + std::to_string(100000 + i), "VARE " + std::to_string(i), "INT",
                              "STK", std::to_string(i) + ",25", "G1") +
                "\r\n";
    return text;
}

// The captions Linje showed when it was painted outside any modal box: what the run itself
// painted, not what a later event loop caught up with.
class PaintRecorder : public QObject {
public:
    // The label must outlive the recorder, whose destructor still uses it. Tests keep the recorder
    // as a local, so it goes before the window does.
    explicit PaintRecorder(TLabel* label) : label_(label) { label->installEventFilter(this); }
    ~PaintRecorder() override { label_->removeEventFilter(this); }
    // The filter sees the event before the label does and notes the caption as it is at that
    // moment. Returning false lets the painting go on as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        // With a message box up, its event loop may paint the label late, which would hide that
        // the run had not painted it.
        if (event->type() == QEvent::Paint && !QApplication::activeModalWidget())
            Painted.push_back(label_->Caption());
        return false;
    }
    std::vector<std::string> Painted;

private:
    TLabel* label_;
};

// Holds after success and failure alike: the file closed, the controls following the table again,
// and no record left half inserted. The table itself may be open or closed, and its state must
// match.
void ExpectRunStateRestored(TVareKonverterForm* form) {
    EXPECT_FALSE(PriceFile.IsOpen());
    EXPECT_FALSE(form->Vtable->ControlsDisabled());
    EXPECT_EQ(form->Vtable->State(), form->Vtable->Active() ? dsBrowse : dsInactive);
}

// The table closed by the client, as the window shows it: the grid blank, the navigator off.
void ExpectClosedInTheWindow(TVareKonverterForm* form) {
    EXPECT_FALSE(form->Vtable->Active());
    // No columns is what tells a closed table from an open one without records, where the columns
    // remain.
    EXPECT_EQ(form->DBGrid1->model()->columnCount(), 0);
    EXPECT_EQ(form->DBGrid1->model()->rowCount(), 0);
    for (int button = 0; button < NavigateBtnCount; ++button)
        EXPECT_FALSE(form->DBNavigator1->Button(static_cast<TNavigateBtn>(button))->isEnabled())
            << button;
}

// Needs the message at the very start and the error code somewhere after it, so that another
// lost-table error does not pass for this one.
bool IsConnectionLost(const Box& box) {
    return box.Text.rfind("FlashFiler: Connection to the server lost", 0) == 0 &&
           box.Text.find("[$280c/10252]") != std::string::npos;
}

// Runs the work once, at the first painting of the status line while a run goes on.
class AtFirstStatusPaint : public QObject {
public:
    AtFirstStatusPaint(TVareKonverterForm* form, std::function<void()> work)
        : form_(form), work_(std::move(work)) {
        form_->Linje->installEventFilter(this);
    }
    ~AtFirstStatusPaint() override { form_->Linje->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        // Controls are disabled during a run and the counter is above 0 once a line has been
        // taken, so a painting before the run or before its first line does not set off the work.
        if (event->type() == QEvent::Paint && !done_ && form_->Vtable->ControlsDisabled() &&
            ImportCounter > 0) {
            // Set before the work starts, so a painting that the work itself causes cannot start
            // it again.
            done_ = true;
            work_();
        }
        return false;
    }
    bool Done() const { return done_; }

private:
    TVareKonverterForm* form_;
    std::function<void()> work_;
    bool done_ = false;
};

} // namespace

TEST_P(BothServersTest, WorkedExampleFillsTheFourteenFieldsAndTheStatusLine) {
    // Checks the helper before the import: a line of another length would put the price and group
    // into the wrong columns.
    ASSERT_EQ(WorkedLine.size(), 87u);
    WritePriceFile(WorkedLine + "\r\n");
    PaintRecorder recorder(form_->Linje);

    EXPECT_TRUE(StartImport().empty());

    const std::vector<Record> records = Records();
    ASSERT_EQ(records.size(), 1u);
    const Record& r = records[0];
    EXPECT_EQ(r.at("Varenr"), "K220170");
    EXPECT_EQ(r.at("Tekst"), "R\xC3\x98RKLAMMER 22 MM");
    EXPECT_EQ(r.at("Interntekst"), "KL22");
    EXPECT_EQ(r.at("Enhet"), "STK");
    EXPECT_EQ(r.at("Gruppe"), "G1020");
    // The line's one price goes into three fields. It is compared as a number, since servers may
    // write 12.5 with different digits.
    for (const char* price : {"Innpris", "Kostpris", "Utpris"})
        EXPECT_EQ(Number(r, price), 12.5) << price;
    EXPECT_EQ(r.at("LeverNavn"), "Drammik");
    EXPECT_EQ(r.at("Arbeid"), "0");
    EXPECT_EQ(r.at("PaaslagProsent"), "1");
    EXPECT_EQ(r.at("Egenproduksjon"), "0");
    EXPECT_EQ(r.at("ToEnheter"), "0");
    EXPECT_EQ(r.at("IBestilling"), "0");
    int untouched = 0;
    for (const auto& [name, value] : r) {
        // "_identity" comes with the record but is not one of the table's fields, so it must not
        // count as untouched.
        if (name == "_identity" || std::find(std::begin(FilledFields), std::end(FilledFields),
                                             name) != std::end(FilledFields))
            continue;
        ++untouched;
        EXPECT_EQ(value, std::nullopt) << name;
    }
    // The count catches a record that lacks a column, which the loop above could not notice.
    EXPECT_EQ(untouched, static_cast<int>(VarerFieldCount - std::size(FilledFields)));

    EXPECT_EQ(LinjeCaption(), "1 " + WorkedStatus);
    // The caption has one byte per letter: 2 for the count and its blank plus 44 for the rest. Ø
    // as UTF-8 would make it 47.
    EXPECT_EQ(LinjeCaption().size(), 46u);
    ASSERT_FALSE(recorder.Painted.empty());
    // The run has to paint its last line itself; the caption alone could be right without having
    // been shown.
    EXPECT_EQ(recorder.Painted.back(), LinjeCaption());
    EXPECT_EQ(ImportCounter, 1);
    EXPECT_TRUE(form_->Vtable->Active());
    ExpectRunStateRestored(form_);
}

TEST_P(BothServersTest, FailureAtLineFiveOfTenPutsTheRunsStateBack) {
    std::string text = Lines(4);
    text += PriceFileLine("V100005", "VARE 5", "INT", "STK", "12.50", "G1") + "\r\n";
    text += Lines(5, 6);
    WritePriceFile(text);
    PaintRecorder recorder(form_->Linje);

    const std::vector<Box> boxes = StartImport();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Title, "Varekonvertering");
    // The message quotes the whole nine-byte column, hence the four blanks before 12.50.
    EXPECT_EQ(boxes[0].Text, "'    12.50' is not a valid floating point value.");
    std::vector<Record> records = Records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[3].at("Varenr"), "V100004");
    // The counter goes up before the price is converted, so the failed line is counted although it
    // is not stored. The status line is written after posting and stays at the fourth record.
    EXPECT_EQ(ImportCounter, 5);
    const std::string fourth = "4 V100004 VARE 4 INT STK       4.25";
    EXPECT_EQ(LinjeCaption(), fourth);
    ASSERT_FALSE(recorder.Painted.empty());
    EXPECT_EQ(recorder.Painted.back(), fourth);
    EXPECT_TRUE(form_->Vtable->Active());
    ExpectRunStateRestored(form_);
    EXPECT_EQ(form_->DBGrid1->model()->rowCount(), 4);

    // A run after the failure starts again at the first line; the count goes on.
    WritePriceFile(Lines(10));
    EXPECT_TRUE(StartImport().empty());
    records = Records();
    ASSERT_EQ(records.size(), 14u);
    // Records 0 to 3 are from the first run. Index 4 is the first of the second run and shows that
    // reading began at the top of the file again.
    EXPECT_EQ(records[4].at("Varenr"), "V100001");
    // 5 lines counted before plus 10 now give 15, while the table holds 4 + 10 = 14 records. Count
    // and records differ by the one failed line from here on.
    EXPECT_EQ(ImportCounter, 15);
    EXPECT_EQ(LinjeCaption().substr(0, 11), "15 V100010 ");
    EXPECT_EQ(form_->DBGrid1->model()->rowCount(), 14);
}

TEST_P(BothServersTest, ExclusiveOpeningIsRefusedWhileAnotherProcessHasTheTable) {
    // A new window opens the table exclusively, so a holder that merely shares it is enough to
    // block the run.
    TableHolder holder(DatabaseName());
    ASSERT_EQ(holder.Status(), "open");
    // No price file: the refusal must come before the file is opened.

    const std::vector<Box> boxes = StartImport();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text.rfind("FlashFiler: Table is in use by another client", 0), 0u)
        << boxes[0].Text;
    EXPECT_FALSE(form_->Vtable->Active());
    // The flag is left as it was, so a later run will ask for exclusive use again.
    EXPECT_TRUE(form_->Vtable->Exclusive());
    ExpectRunStateRestored(form_);
    EXPECT_EQ(ImportCounter, 0);
    EXPECT_EQ(LinjeCaption(), "Inaktiv ...");
}

TEST_F(PostgresTest, ASessionEndedMidImportIsOpenedAnewAndTheNextRunImportsTheWholeFile) {
    // Large enough that the first painting of the status line comes well before the last line; the
    // check that stored is below Count depends on it.
    constexpr int Count = 2000;
    WritePriceFile(Lines(Count));
    // The sessions are ended from within the run, between two records, with the run itself waiting
    // until they are gone.
    AtFirstStatusPaint ending(form_, [this] { EndServerSessions(); });

    std::vector<Box> boxes = StartImport();

    ASSERT_TRUE(ending.Done());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(IsConnectionLost(boxes[0])) << boxes[0].Text;
    const int stored = ImportCounter - 1; // the count keeps the failed line
    ASSERT_GT(stored, 0);
    ASSERT_LT(stored, Count);
    // What was posted before the loss stays stored; the import is not one transaction that is
    // undone as a whole.
    EXPECT_EQ(Records().size(), static_cast<std::size_t>(stored));
    ExpectRunStateRestored(form_);
    ExpectClosedInTheWindow(form_);

    // The server is healthy again: the next run opens the table through a new connection.
    boxes = StartImport();
    EXPECT_TRUE(boxes.empty()) << boxes[0].Text;
    const std::vector<Record> records = Records();
    ASSERT_EQ(records.size(), static_cast<std::size_t>(stored + Count));
    // With 40 records stored by the first run, index 39 holds V100040, index 40 holds V100001 from
    // the second run, and the last holds V102000.
    EXPECT_EQ(records[stored - 1].at("Varenr"), "V" + std::to_string(100000 + stored));
    EXPECT_EQ(records[stored].at("Varenr"), "V100001");
    EXPECT_EQ(records.back().at("Varenr"), "V" + std::to_string(100000 + Count));
    // The first run left the counter at stored + 1, because of the line that failed, and the
    // second added Count to it.
    EXPECT_EQ(ImportCounter, stored + 1 + Count);
    EXPECT_TRUE(form_->Vtable->Active());
    EXPECT_EQ(form_->DBGrid1->model()->columnCount(), static_cast<int>(VarerFieldCount));
}

TEST_F(PostgresTest, ASessionLostWhileTheGridReadsClosesTheTable) {
    WritePriceFile(Lines(600));
    ASSERT_TRUE(StartImport().empty());
    EndServerSessions();

    // The grid meets the loss while it paints records it has not read yet.
    const std::vector<Box> boxes = BoxesShownBy([this] {
        // The import leaves the grid at the end of 600 records, so going to the top asks for rows
        // the grid has to fetch from the server. repaint paints at once and does not wait for the
        // event loop.
        form_->DBGrid1->verticalScrollBar()->setValue(0);
        form_->DBGrid1->viewport()->repaint();
    });

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(IsConnectionLost(boxes[0])) << boxes[0].Text;
    ExpectClosedInTheWindow(form_);
    EXPECT_TRUE(StartImport().empty());
    // The 600 records of the first run outlived the lost session and the second run adds the same
    // 600.
    EXPECT_EQ(Records().size(), 1200u);
}

// Runs each test of BothServersTest above once per server. ServerName turns the kind into the last
// part of the test's name.
INSTANTIATE_TEST_SUITE_P(Servers, BothServersTest,
                         testing::Values(ServerKind::Embedded, ServerKind::Postgres), ServerName);

TEST_F(EmbeddedTest, SecondRunContinuesTheCount) {
    WritePriceFile(Lines(40));
    EXPECT_TRUE(StartImport().empty());
    EXPECT_EQ(LinjeCaption().substr(0, 3), "40 ");

    // The last line has no line end and must still give a record, which makes 40 + 2 + 1 = 43.
    WritePriceFile(Lines(2) + WorkedLine);
    EXPECT_TRUE(StartImport().empty());
    EXPECT_EQ(LinjeCaption(), "43 " + WorkedStatus);
    EXPECT_EQ(Records().size(), 43u);
    EXPECT_EQ(ImportCounter, 43);
}

TEST_F(EmbeddedTest, StatusLineIsPaintedAtAPersonsPaceAndAlwaysForTheLastRecord) {
    WritePriceFile(Lines(300));
    PaintRecorder recorder(form_->Linje);

    EXPECT_TRUE(StartImport().empty());

    ASSERT_FALSE(recorder.Painted.empty());
    // Fewer paintings than records shows that the run does not paint for each one, which would
    // slow a large import. The next check makes sure that the final record is not among those
    // skipped.
    EXPECT_LT(recorder.Painted.size(), 300u);
    EXPECT_EQ(recorder.Painted.back().substr(0, 12), "300 V100300 ");
    EXPECT_EQ(Records().size(), 300u);
}

// Lines of every shape the columns and the DOS text rules allow; each case in a table of its own.
struct LineCase {
    // Becomes part of the test's name, so it must be unique within the list and use letters and
    // digits without blanks.
    const char* Name;
    std::string Bytes;
    char DecimalSeparator;
    struct Expected {
        // UTF-8, as the server gives the records back. Blanks the import is to keep must be
        // written out, since the comparison is exact.
        std::string Varenr, Tekst, Interntekst, Enhet, Gruppe;
        double Price;
    };
    // Also sets the expected counter. An empty list means the file gives no record and the status
    // line is not touched.
    std::vector<Expected> Records;
};

// GoogleTest finds this by the parameter's type and prints the name where it would otherwise print
// the whole struct.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.Name;
}

class LineShapeTest : public ImportFixture, public testing::WithParamInterface<LineCase> {
protected:
    LineShapeTest() : ImportFixture(ServerKind::Embedded) {}
};

TEST_P(LineShapeTest, GivesTheRecordsItsLinesHold) {
    const LineCase& c = GetParam();
    // Set here and not earlier, because SetUp has already put the comma in place. The next SetUp
    // puts it back.
    Formats().DecimalSeparator = c.DecimalSeparator;
    WritePriceFile(c.Bytes);

    EXPECT_TRUE(StartImport().empty());

    const std::vector<Record> records = Records();
    // Fatal on a mismatch, as the loop below indexes both lists by the same number.
    ASSERT_EQ(records.size(), c.Records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i + 1));
        const Record& r = records[i];
        const auto& e = c.Records[i];
        // An empty text may be stored as null.
        EXPECT_EQ(r.at("Varenr").value_or(""), e.Varenr);
        EXPECT_EQ(r.at("Tekst").value_or(""), e.Tekst);
        EXPECT_EQ(r.at("Interntekst").value_or(""), e.Interntekst);
        EXPECT_EQ(r.at("Enhet").value_or(""), e.Enhet);
        EXPECT_EQ(r.at("Gruppe").value_or(""), e.Gruppe);
        for (const char* price : {"Innpris", "Kostpris", "Utpris"})
            EXPECT_EQ(Number(r, price), e.Price) << price;
        EXPECT_EQ(r.at("LeverNavn"), "Drammik");
        EXPECT_EQ(r.at("PaaslagProsent"), "1");
        EXPECT_EQ(r.at("Arbeid"), "0");
    }
    // No line fails in these cases, so the counter equals the number of records.
    EXPECT_EQ(ImportCounter, static_cast<int>(c.Records.size()));
    if (c.Records.empty()) {
        EXPECT_EQ(LinjeCaption(), "Inaktiv ...");
    } else {
        // The status line shows the last record's letters in the program's code page.
        EXPECT_NE(LinjeCaption().find(Utf8ToCp1252(c.Records.back().Tekst)), std::string::npos)
            << LinjeCaption();
    }
    // Opened all the same, also for an empty file.
    EXPECT_TRUE(form_->Vtable->Active());
    ExpectRunStateRestored(form_);
}

namespace {

// The three differ in more than their texts: A has a decimal comma, B a whole number and a
// one-letter unit, C a negative price.
const std::string A = PriceFileLine("A000001", "FIRST", "I1", "STK", "1,50", "G1");
const std::string B = PriceFileLine("B000002", "SECOND", "I2", "M", "2", "G2");
const std::string C = PriceFileLine("C000003", "THIRD", "I3", "PAK", "-3,75", "G3");
// Tekst and Interntekst lose the blanks that fill their columns. Varenr, Enhet and Gruppe keep
// them, so "G1" is expected as five characters here and "M" below as three.
const LineCase::Expected EA{"A000001", "FIRST", "I1", "STK", "G1   ", 1.5};
const LineCase::Expected EB{"B000002", "SECOND", "I2", "M  ", "G2   ", 2};
const LineCase::Expected EC{"C000003", "THIRD", "I3", "PAK", "G3   ", -3.75};
// A line with nothing on it still counts as a record, with empty texts and the price 0.
const LineCase::Expected Blank{"", "", "", "", "", 0};
// The length is given because a string made from the literal alone would end at the NUL and hold
// just "X".
const std::string NulInVarenr = PriceFileLine(std::string("X\0Y", 3), "T", "", "STK", "1", "G");
const char* const NulRefused =
    "Vtable: Field 'Varenr' holds a NUL character, which the table cannot store.";

} // namespace

// Ctrl-Z ends the file when it starts a line but is text inside one. Columns past a short line's
// end are empty: 30 bytes reach into Tekst and leave the price at 0. A single blank in the price
// column also gives 0, while the failure cases below show that two or nine are refused. Of 87 +
// 213 = 300 bytes the excess is ignored. Leading blanks are kept in the texts too. "AB\x1A" and
// "C" are separate literals because C is a hex digit and would be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineShapeTest,
    testing::Values(
        LineCase{"EmptyFile", "", ',', {}}, LineCase{"CtrlZFirst", "\x1A" + A + "\r\n", ',', {}},
        LineCase{
            "ThreeLinesWithLastLineEnd", A + "\r\n" + B + "\r\n" + C + "\r\n", ',', {EA, EB, EC}},
        LineCase{"ThreeLinesWithoutLastLineEnd", A + "\n" + B + "\r\n" + C, ',', {EA, EB, EC}},
        LineCase{"TwoLineEndsInARow", A + "\r\n\r\n" + C + "\r\n", ',', {EA, Blank, EC}},
        LineCase{"ThirtyBytes",
                 "0001K220170       R\x9DRKLAMMER 2",
                 ',',
                 {{"K220170", "R\xC3\x98RKLAMMER 2", "", "", "", 0}}},
        LineCase{"EndsWithABlankAt74",
                 A.substr(0, 73) + " ",
                 ',',
                 {{"A000001", "FIRST", "I1", "STK", "", 0}}},
        LineCase{"ThreeHundredBytes", A + std::string(213, 'X') + "\r\n" + B, ',', {EA, EB}},
        LineCase{"BlanksKeptButTrailingTextBlanks",
                 PriceFileLine(" K2201 ", "  R\x9DR  ", " IN ", " S ", "7", " G1  "),
                 ',',
                 {{" K2201 ", "  R\xC3\x98R", " IN", " S ", " G1  ", 7}}},
        LineCase{
            "SevenMappedLettersAndOthersKept",
            PriceFileLine("K1", "\x86\x8F\x91\x92\x9B\x9D\xF8\x94", "", "STK", "1", "G"),
            ',',
            {{"K1     ", "\xC3\xA5\xC3\x85\xC3\xA6\xC3\x86\xC3\xB8\xC3\x98\xC2\xB0\xE2\x80\x9D", "",
              "STK", "G    ", 1}}},
        LineCase{"CtrlZInsideALineIsAText",
                 PriceFileLine("K1",
                               "AB\x1A"
                               "C",
                               "", "STK", "1", "G"),
                 ',',
                 {{"K1     ",
                   "AB\x1A"
                   "C",
                   "", "STK", "G    ", 1}}},
        LineCase{"PointLocale",
                 PriceFileLine("K1", "T", "", "STK", "12.50", "G"),
                 '.',
                 {{"K1     ", "T", "", "STK", "G    ", 12.5}}}),
    [](const testing::TestParamInfo<LineCase>& test) { return std::string(test.param.Name); });

// Failures of a line or of the file: the message box, the records before it kept, the state put
// back.
struct FailureCase {
    const char* Name;
    std::optional<std::string> Bytes; // none: no file at all
    char DecimalSeparator;
    // The exact text, including the blanks of the price column that the message quotes.
    std::string Message;
    // Doubles as the number the status line must start with, so it holds only for a run starting
    // at a counter of 0.
    std::size_t RecordsBefore;
    std::optional<std::string> Path = std::nullopt; // the edit's text, when not the default
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.Name;
}

class FailureTest : public ImportFixture, public testing::WithParamInterface<FailureCase> {
protected:
    FailureTest() : ImportFixture(ServerKind::Embedded) {}
};

TEST_P(FailureTest, ShowsTheMessageAndKeepsWhatWasPosted) {
    const FailureCase& c = GetParam();
    Formats().DecimalSeparator = c.DecimalSeparator;
    // Done also when no file is written. Otherwise a missing file could not be told from a missing
    // folder, which has a message of its own.
    std::filesystem::create_directories(PriceFilePath().parent_path());
    if (c.Bytes)
        WritePriceFile(*c.Bytes);
    // Tests whether a path was given, not whether it has text, so the empty string of EmptyPath
    // does replace the default.
    if (c.Path)
        form_->Dir->SetText(*c.Path);
    PaintRecorder recorder(form_->Linje);

    const std::vector<Box> boxes = StartImport();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Title, "Varekonvertering");
    EXPECT_EQ(boxes[0].Text, c.Message);
    EXPECT_EQ(Records().size(), c.RecordsBefore);
    ExpectRunStateRestored(form_);
    // The status line of the last record posted, painted before the box came up.
    if (c.RecordsBefore == 0) {
        // With no record posted the status line has not been written, even when the file was
        // opened and its first line read.
        EXPECT_EQ(LinjeCaption(), "Inaktiv ...");
    } else {
        EXPECT_EQ(LinjeCaption().rfind(std::to_string(c.RecordsBefore) + " ", 0), 0u)
            << LinjeCaption();
        ASSERT_FALSE(recorder.Painted.empty());
        // The recorder skips paintings under a modal box, so this caption was painted by the run
        // before the message came up.
        EXPECT_EQ(recorder.Painted.back(), LinjeCaption());
    }
}

// In NineBlankPrices the third line fails, so A and B stay and C is not reached. A price is
// refused when its decimal sign is not the one in force and when it has a thousands separator, as
// in "1.234,50". The quoted column shows its padding: "<u>12,50" has eight bytes and gets one
// blank. Some paths fail before a file is opened: "c:\\" plus 300 letters plus ".txt" makes 307
// characters, over the limit, and gives the same message as a missing folder.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailureTest,
    testing::Values(FailureCase{"BlanksAt74And75", A.substr(0, 73) + "  ", ',',
                                "'  ' is not a valid floating point value.", 0},
                    FailureCase{"NineBlankPrices",
                                A + "\r\n" + B + "\r\n" +
                                    PriceFileLine("X", "T", "", "STK", "", "G") + "\r\n" + C,
                                ',', "'         ' is not a valid floating point value.", 2},
                    FailureCase{"PointUnderDecimalComma",
                                A + "\r\n" + PriceFileLine("X", "", "", "", "12.50", ""), ',',
                                "'    12.50' is not a valid floating point value.", 1},
                    FailureCase{"CommaUnderDecimalPoint",
                                PriceFileLine("X", "", "", "", "12,50", ""), '.',
                                "'    12,50' is not a valid floating point value.", 0},
                    FailureCase{"ThousandsSeparator",
                                PriceFileLine("X", "", "", "", "1.234,50", ""), ',',
                                "' 1.234,50' is not a valid floating point value.", 0},
                    // Markup in the file is shown as it stands, not rendered.
                    FailureCase{"MarkupInThePrice", PriceFileLine("X", "", "", "", "<u>12,50", ""),
                                ',', "' <u>12,50' is not a valid floating point value.", 0},
                    FailureCase{"BeyondTheDoubleRange", PriceFileLine("X", "", "", "", "1E400", ""),
                                ',', "Floating point overflow.", 0},
                    FailureCase{"NulInAText", A + "\r\n" + NulInVarenr, ',', NulRefused, 1},
                    FailureCase{"NoSuchFile", std::nullopt, ',', "File not found.", 0},
                    FailureCase{"NoSuchFolder", std::nullopt, ',', "Invalid filename.", 0,
                                "c:\\ingen\\priser.txt"},
                    FailureCase{"EmptyPath", A, ',', "File not found.", 0, ""},
                    FailureCase{"PathOver259Characters", A, ',', "Invalid filename.", 0,
                                "c:\\" + std::string(300, 'x') + ".txt"}),
    [](const testing::TestParamInfo<FailureCase>& test) { return std::string(test.param.Name); });
