// "..." and "Slett gammel tabell": the file choice and the emptying of the table.
#include "ImportFixture.h"

#include "data/Field.h"
#include "data/Table.h"
#include "datacontrols/DBGrid.h"
#include "datacontrols/DBNavigator.h"
#include "forms/BitBtn.h"
#include "forms/Edit.h"
#include "forms/SpeedButton.h"

#include <QAbstractItemModel>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// The prices have a decimal comma, which is the separator the fixture's SetUp sets. The item
// numbers rise with the line order, so the second record is B000002 whether records come in file
// order or sorted.
std::string ThreeLines() {
    return PriceFileLine("A000001", "FIRST", "I1", "STK", "1,50", "G1") + "\r\n" +
           PriceFileLine("B000002", "SECOND", "I2", "STK", "2,50", "G2") + "\r\n" +
           PriceFileLine("C000003", "THIRD", "I3", "STK", "3,50", "G3") + "\r\n";
}

// Puts `name` into the open-file dialog's name field and confirms it; `shown` gets what the field
// held as the dialog opened.
std::function<void(QFileDialog*)> ConfirmName(const QString& name, std::string* shown = nullptr) {
    // The returned function runs later, from the watcher's timer while a click is still being
    // handled. It therefore keeps its own copy of the name, and the string behind `shown` must
    // still exist by then.
    return [name, shown](QFileDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        if (shown)
            *shown = edit->text().toStdString();
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

class CommandsTest : public BothServersTest {
protected:
    // The answer is set before the click because the click does not come back until the question
    // is closed. The question itself is not among the boxes returned, as the watcher records
    // message boxes and not MsgForm; an empty result thus means that no error was shown.
    std::vector<Box> EmptyTable(Answer answer = Answer::Ja) {
        AnswerNextQuestion(answer);
        return Click(form_->BitBtn2);
    }

    // After a first emptying the table is open for shared use, here with three records.
    void OpenSharedWithThreeRecords() {
        // The emptying has to come first: it reopens the table shared, and the import then appends
        // in that mode. An import into a new window's table leaves it exclusive, and a TableHolder
        // could not join in.
        ASSERT_TRUE(EmptyTable().empty());
        WritePriceFile(ThreeLines());
        ASSERT_TRUE(StartImport().empty());
        ASSERT_EQ(Records().size(), 3u);
    }

    void ClickNavigator(TNavigateBtn button) {
        QTest::mouseClick(form_->DBNavigator1->Button(button), Qt::LeftButton);
    }
};

} // namespace

TEST_P(CommandsTest, EmptyingAnOpenTableTwiceLeavesItOpenEmptyAndShared) {
    WritePriceFile(ThreeLines());
    ASSERT_TRUE(StartImport().empty());
    // Kept to show that emptying touches neither the status line nor ImportCounter.
    const std::string status = LinjeCaption();

    EXPECT_TRUE(EmptyTable().empty());
    EXPECT_TRUE(Records().empty());
    EXPECT_TRUE(form_->Vtable->Active());
    EXPECT_FALSE(form_->Vtable->Exclusive());
    EXPECT_EQ(form_->DBGrid1->model()->rowCount(), 0);
    // The columns stay because the table is open with no records. A closed table would leave the
    // grid without columns as well.
    EXPECT_EQ(form_->DBGrid1->model()->columnCount(), static_cast<int>(VarerFieldCount));

    EXPECT_TRUE(EmptyTable().empty());
    EXPECT_TRUE(Records().empty());
    EXPECT_TRUE(form_->Vtable->Active());
    EXPECT_EQ(LinjeCaption(), status);
    EXPECT_EQ(ImportCounter, 3);

    // From now on the table is shared: another process opens it while the next run appends.
    TableHolder holder(DatabaseName());
    EXPECT_EQ(holder.Status(), "open");
    EXPECT_TRUE(StartImport().empty());
    EXPECT_EQ(Records().size(), 3u);
    // The counter was not reset by the emptying: 3 lines from the first run and 3 from this one
    // give 6, although the table holds 3 records.
    EXPECT_EQ(LinjeCaption().substr(0, 2), "6 ");
}

TEST_P(CommandsTest, EmptyingAClosedTableOpensItForSharedUse) {
    WritePriceFile(ThreeLines());
    ASSERT_TRUE(StartImport().empty());
    // A new window starts with its table closed while the three records stay on the server, so the
    // command has to open the table itself. The caption is the new window's own and starts over
    // too.
    DestroyForm();
    CreateForm();
    ASSERT_FALSE(form_->Vtable->Active());

    EXPECT_TRUE(EmptyTable().empty());

    EXPECT_TRUE(Records().empty());
    EXPECT_TRUE(form_->Vtable->Active());
    EXPECT_FALSE(form_->Vtable->Exclusive());
    EXPECT_EQ(LinjeCaption(), "Inaktiv ...");
}

TEST_P(CommandsTest, RefusalWhileAnotherProcessHasTheTableDiscardsTheInsertedRecord) {
    OpenSharedWithThreeRecords();
    // Emptying needs the table for itself, so even a shared holder is enough to have it refused.
    TableHolder holder(DatabaseName());
    ASSERT_EQ(holder.Status(), "open");
    // A record being inserted in the grid when the command closes the table.
    ClickNavigator(nbInsert);
    ASSERT_EQ(form_->Vtable->State(), dsInsert);
    // Set in the insert buffer and not posted. Closing the table must drop it instead of posting
    // it.
    form_->VtableVarenr->SetAsString("NYVARE");

    const std::vector<Box> boxes = EmptyTable();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Title, "Varekonvertering");
    // rfind with position 0 tests for a prefix: it gives 0 when the text starts with "FlashFiler:
    // ".
    EXPECT_EQ(boxes[0].Text.rfind("FlashFiler: ", 0), 0u) << boxes[0].Text;
    // The refusal leaves the table closed and still marked exclusive; it is not reopened in shared
    // mode. The records below are therefore read through the test server and not through the
    // window.
    EXPECT_FALSE(form_->Vtable->Active());
    EXPECT_TRUE(form_->Vtable->Exclusive());
    const std::vector<Record> records = Records();
    ASSERT_EQ(records.size(), 3u);
    for (const Record& r : records)
        EXPECT_NE(r.at("Varenr"), "NYVARE");
    EXPECT_EQ(form_->DBGrid1->model()->rowCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, CommandsTest,
                         testing::Values(ServerKind::Embedded, ServerKind::Postgres), ServerName);

// Goes through both ways of declining twice, first with the table closed and then with it open,
// since the command could disturb either state.
TEST_F(EmbeddedTest, NeiAndTheCloseBoxChangeNothing) {
    for (Answer answer : {Answer::Nei, Answer::CloseBox}) {
        SCOPED_TRACE(answer == Answer::Nei ? "Nei" : "close box");
        AnswerNextQuestion(answer);
        EXPECT_TRUE(Click(form_->BitBtn2).empty());
        EXPECT_FALSE(form_->Vtable->Active());
        EXPECT_TRUE(form_->Vtable->Exclusive());
    }

    WritePriceFile(ThreeLines());
    ASSERT_TRUE(StartImport().empty());
    // The cursor is moved to the second record so that RecNo and the field value would give away a
    // table that had been closed and reopened behind the question.
    form_->Vtable->First();
    form_->Vtable->Next();
    for (Answer answer : {Answer::Nei, Answer::CloseBox}) {
        SCOPED_TRACE(answer == Answer::Nei ? "Nei, open" : "close box, open");
        AnswerNextQuestion(answer);
        EXPECT_TRUE(Click(form_->BitBtn2).empty());
        EXPECT_TRUE(form_->Vtable->Active());
        EXPECT_EQ(form_->Vtable->RecNo(), 2);
        EXPECT_EQ(form_->VtableVarenr->AsString(), "B000002");
        EXPECT_TRUE(form_->Vtable->Exclusive());
        EXPECT_EQ(Records().size(), 3u);
    }
}

TEST_F(EmbeddedTest, EmptyingDiscardsARecordBeingEdited) {
    WritePriceFile(ThreeLines());
    ASSERT_TRUE(StartImport().empty());
    // This first emptying makes the table shared. Without it the window would hold the table
    // exclusively and the TableHolder below could not open it.
    AnswerNextQuestion(Answer::Ja);
    ASSERT_TRUE(Click(form_->BitBtn2).empty());
    WritePriceFile(ThreeLines());
    ASSERT_TRUE(StartImport().empty());
    TableHolder holder(DatabaseName());
    ASSERT_EQ(holder.Status(), "open");
    form_->Vtable->First();
    QTest::mouseClick(form_->DBNavigator1->Button(nbEdit), Qt::LeftButton);
    ASSERT_EQ(form_->Vtable->State(), dsEdit);
    form_->VtableTekst->SetAsString("ENDRET");

    AnswerNextQuestion(Answer::Ja);
    // The one box is the refusal caused by the holder. By then the edit has already been dropped,
    // so the stored text is still "FIRST".
    EXPECT_EQ(Click(form_->BitBtn2).size(), 1u);

    const std::vector<Record> records = Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].at("Tekst"), "FIRST");
}

TEST_F(EmbeddedTest, FreeingTheWindowDropsARecordBeingInserted) {
    WritePriceFile(ThreeLines());
    ASSERT_TRUE(StartImport().empty());
    QTest::mouseClick(form_->DBNavigator1->Button(nbInsert), Qt::LeftButton);
    form_->VtableVarenr->SetAsString("NYVARE");

    // The window goes away with the insert still pending; the count stays at 3 if nothing is
    // posted on the way out.
    DestroyForm();

    EXPECT_EQ(Records().size(), 3u);
    CreateForm();
}

TEST_F(EmbeddedTest, FileDialogCancelledConfirmedAndReopened) {
    const std::string start = form_->Dir->Text();
    EXPECT_EQ(start, "c:\\ff\\data\\priser.txt");
    auto cancel = [](QFileDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); };
    std::string shown;

    HandleNextFileDialog(cancel);
    EXPECT_TRUE(Click(form_->SpeedButton1).empty());
    EXPECT_EQ(form_->Dir->Text(), start);

    // A file that does not exist can be chosen; the run finds out.
    const std::string chosen = (machine.Path() / "ingen.txt").string();
    HandleNextFileDialog(ConfirmName(QString::fromStdString(chosen), &shown));
    EXPECT_TRUE(Click(form_->SpeedButton1).empty());
    EXPECT_EQ(form_->Dir->Text(), chosen);

    // Typing into the edit parts its text from the dialog's last choice, so the next opening shows
    // which of the two the dialog starts from.
    form_->Dir->selectAll();
    QTest::keyClicks(form_->Dir, "c:\\annen.txt");
    ASSERT_EQ(form_->Dir->Text(), "c:\\annen.txt");
    HandleNextFileDialog([&](QFileDialog* dialog) {
        // value(0) gives an empty string when nothing is selected, so a failure shows up in the
        // comparison below and not as a crash here.
        shown = dialog->selectedFiles().value(0).toStdString();
        cancel(dialog);
    });
    EXPECT_TRUE(Click(form_->SpeedButton1).empty());
    // The dialog starts from its own last confirmed name, not from the text in the edit, and
    // cancelling leaves that text as typed.
    EXPECT_EQ(shown, chosen);
    EXPECT_EQ(form_->Dir->Text(), "c:\\annen.txt");

    const std::vector<Box> boxes = StartImport();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "File not found.");
}

// Names on disk are UTF-8; the program's own text is Windows-1252, which has æ, ø and å but no
// Greek.
TEST_F(EmbeddedTest, AFileChosenWithTheDialogImportsWhateverItsLetters) {
    const char* const names[] = {
        "mappe_\xC3\xA6\xC3\xB8\xC3\xA5/pris\xC3\xB8r.txt",
        "mappe_\xC3\xA6\xC3\xB8\xC3\xA5/"
        "\xCF\x80\xCF\x81\xCE\xBF\xCF\x83\xCF\x86\xCE\xBF\xCF\x81\xCE\xAC.txt",
    };
    // The table is not emptied between the files, so the count grows from 3 to 6.
    std::size_t expected = 0;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::filesystem::path file = machine.Path() / name;
        std::filesystem::create_directories(file.parent_path());
        // Binary mode puts the \r\n line ends on disk exactly as ThreeLines built them.
        std::ofstream(file, std::ios::binary) << ThreeLines();
        HandleNextFileDialog(ConfirmName(QString::fromStdString(file.string())));
        EXPECT_TRUE(Click(form_->SpeedButton1).empty());
        const std::vector<Box> boxes = StartImport();
        // The message part is evaluated only when the check fails, which is when there is a first
        // box to read.
        EXPECT_TRUE(boxes.empty()) << boxes.front().Text;
        expected += 3;
        EXPECT_EQ(Records().size(), expected);
    }
}
