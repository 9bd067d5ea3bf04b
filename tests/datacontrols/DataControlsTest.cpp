/*
 * Tests the grid and the navigator together on a real table, driving them with simulated clicks,
 * keys and wheel turns in a visible window. Build creates an embedded server with the test table
 * and joins table, data source, grid and navigator; the tests open the table themselves. They
 * compare what the controls show, what state and record number the table component reports, and
 * what SQLite holds. LargeTable does the same with 6000 records, where the grid's model holds a
 * window of rows that moves over the table. Since Qt delivers some work through the event queue,
 * the helpers process events after they act.
 */
#include "TestMachine.h"
#include "TestTable.h"

#include "data/ClientComponents.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "data/Table.h"
#include "datacontrols/DBGrid.h"
#include "datacontrols/DBGridModel.h"
#include "datacontrols/DBNavigator.h"
#include "forms/Application.h"
#include "runtime/FormatSettings.h"
#include "runtime/Modules.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // and the name is a writable array.
        static int argc = 1;
        static char name[] = "datacontrols_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        Application->Initialize();
        RegisterDataModule();
        Modules::Startup();
    }
    void TearDown() override {
        // The modules shut down while the application object still exists, the reverse of the
        // order in SetUp.
        Modules::Shutdown();
        app_.reset();
    }

private:
    std::unique_ptr<QApplication> app_;
};

// GoogleTest owns and deletes the environment. The variable is there so that the registration runs
// during static initialization, before the tests start.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Answers the next modal message box with the button, keeping its text.
class BoxAnswer {
public:
    // Has to be constructed before the action that opens the box: a modal box runs an event loop
    // of its own and the test's call does not return until it closes. The timer keeps firing
    // inside that loop and looks for the box every 10 ms.
    explicit BoxAnswer(QMessageBox::StandardButton button) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Stopped before the click, so one object answers one box and Shown() is 0 or 1. A
            // second box needs another BoxAnswer.
            timer_.stop();
            ++shown_;
            text_ = box->text();
            format_ = box->textFormat();
            // button() gives null when the box lacks that standard button; the first button is
            // then pressed so that the test does not hang in the box.
            QAbstractButton* answer = box->button(button);
            if (!answer)
                answer = box->buttons().value(0);
            QTest::mouseClick(answer, Qt::LeftButton);
        });
        timer_.start();
    }
    int Shown() const { return shown_; }
    const QString& Text() const { return text_; }
    Qt::TextFormat Format() const { return format_; }

private:
    QTimer timer_;
    int shown_ = 0;
    QString text_;
    Qt::TextFormat format_ = Qt::AutoText;
};

// What Qt's model tester finds fails the test that is running.
class ModelFaults {
public:
    // Qt's handler is a plain function without an object, so the handler it replaces is kept in a
    // static. Two of these must therefore not be alive at once.
    ModelFaults() { previous_ = qInstallMessageHandler(Report); }
    ~ModelFaults() { qInstallMessageHandler(previous_); }
    ModelFaults(const ModelFaults&) = delete;
    ModelFaults& operator=(const ModelFaults&) = delete;

private:
    static void Report(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        // The tester runs in Warning mode and only logs its findings, under this category. Here
        // they become test failures; other messages go on to the previous handler.
        if (type != QtDebugMsg && type != QtInfoMsg && context.category &&
            std::string_view(context.category) == "qt.modeltest") {
            ADD_FAILURE() << "the grid's model: " << text.toStdString();
            return;
        }
        if (previous_)
            previous_(type, context, text);
    }
    static inline QtMessageHandler previous_ = nullptr;
};

class DataControls : public ::testing::Test {
protected:
    void SetUp() override { Formats().DecimalSeparator = ','; }

    // The table file, the table component with its three field objects, and a window holding
    // the navigator above the grid as the main window has them. Qt's model tester watches the
    // grid's model from its first day.
    void Build(TestTableOptions options = {}) {
        // The data source gets its dataset before the controls get the data source, and the table
        // is still closed when Build ends, so tests can follow the controls through the opening.
        server_ = TestServer::Create(ServerKind::Embedded, Provision::Empty);
        CreateTestTable(*server_, options);
        table_.SetName("Vtable");
        table_.SetDatabaseName(server_->Alias());
        table_.SetTableName("Varer");
        // The tests address the columns by this order: 0 is Varenr, 1 is Tekst, 2 is Innpris.
        const TFieldDescription fields[] = {
            {"VtableVarenr", "TStringField", "Varenr", 0, false},
            {"VtableTekst", "TStringField", "Tekst", 40, false},
            {"VtableInnpris", "TFloatField", "Innpris", 0, false},
        };
        for (const auto& description : fields)
            fields_.push_back(CreateField(description, table_));
        source_.SetDataSet(&table_);

        window_ = std::make_unique<QWidget>();
        window_->resize(640, 400);
        // The window is the Qt parent of both controls and deletes them, which is why they are
        // held as raw pointers.
        navigator_ = new TDBNavigator(window_.get());
        navigator_->setGeometry(10, 8, 320, 25);
        navigator_->SetDataSource(&source_);
        navigator_->SetFlat(true);
        grid_ = new TDBGrid(window_.get());
        modelTester_ = std::make_unique<QAbstractItemModelTester>(
            grid_->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
        grid_->setGeometry(10, 32, 620, 360);
        grid_->SetDataSource(&source_);
        window_->show();
        window_->activateWindow();
        // Focus changes, which an open cell editor reacts to, arrive properly only in an active
        // window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }

    QAbstractItemModel* Model() const { return grid_->model(); }
    // The row counts within the model's window, not within the table: after scrolling, row 0 is
    // whatever record stands at the top.
    QString Cell(int row, int column) const {
        return Model()->index(row, column).data().toString();
    }
    int GridRow() const { return grid_->currentIndex().row(); }

    void ClickCell(int row, int column) {
        const QModelIndex index = Model()->index(row, column);
        // A cell outside the viewport has no place to click, so it is scrolled into view before
        // its rectangle is asked for.
        grid_->scrollTo(index);
        QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, grid_->visualRect(index).center());
        QCoreApplication::processEvents();
    }
    // Opens the cell's editor with F2 and types the text over its contents; the editor stays
    // open unless `enter`.
    void TypeIntoCell(int row, int column, const QString& text, bool enter = true) {
        if (grid_->currentIndex() != Model()->index(row, column))
            ClickCell(row, column);
        QTest::keyClick(grid_, Qt::Key_F2);
        // The view lists an open editor as the widget of its index, so null means that F2 opened
        // none. The assertion ends this helper, not the calling test.
        auto* editor = qobject_cast<QLineEdit*>(grid_->indexWidget(Model()->index(row, column)));
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        if (enter) {
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents(); // the editor hands its text over queued
        }
    }
    void Click(TNavigateBtn button) {
        QTest::mouseClick(navigator_->Button(button), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // The enabled buttons' names, in their order.
    std::string Enabled() const {
        // Indexed by the value of TNavigateBtn, so the names must stand in the order of that
        // enumeration.
        static const char* const names[NavigateBtnCount] = {"first",  "prior",  "next", "last",
                                                            "insert", "delete", "edit", "post",
                                                            "cancel", "refresh"};
        std::string enabled;
        for (int i = 0; i < NavigateBtnCount; ++i) {
            if (navigator_->Button(static_cast<TNavigateBtn>(i))->isEnabled())
                enabled.append(enabled.empty() ? "" : " ").append(names[i]);
        }
        return enabled;
    }
    // The text of one field of the record with this rowid, read with SQLite.
    std::string Stored(long long rowid, const char* field) const {
        // In the test table record n has rowid n, so Stored(2, "Tekst") reads the second record.
        // The raw connection sees posted values, not those still being edited.
        return server_->Scalar("SELECT \"" + std::string(field) +
                               "\" FROM \"Varer\" WHERE rowid = " + std::to_string(rowid));
    }
    int StoredCount() const { return server_->Count(); }

    // Members are destroyed from the bottom up: the folder outlives the server in it, and the
    // message handler outlives the model tester that reports to it.
    TestMachine machine_;
    ModelFaults modelFaults_;
    std::unique_ptr<TestServer> server_;
    TffTable table_;
    std::vector<std::unique_ptr<TField>> fields_;
    TDataSource source_;
    // Destroyed before the source, so the controls go first; the tester, which watches the grid's
    // model, goes before them.
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<QAbstractItemModelTester> modelTester_;
    TDBGrid* grid_ = nullptr;
    TDBNavigator* navigator_ = nullptr;
};

// With the table closed no button is enabled, and Enabled() then returns an empty text.
const std::string AllOff = "";
const std::string AtFirst = "next last insert delete edit refresh";
const std::string AtLast = "first prior insert delete edit refresh";
// Expected on a record with neighbours on both sides. The moves stay enabled during an edit
// because leaving the record posts it.
const std::string Editing = "first prior next last post cancel";
const std::string OnEmpty = "insert refresh";

TEST_F(DataControls, ClosedTableShowsABlankGridAndDisabledButtons) {
    Build();
    EXPECT_EQ(Model()->rowCount(), 0);
    EXPECT_EQ(Model()->columnCount(), 0);
    EXPECT_EQ(Enabled(), AllOff);

    table_.Open();
    // Asserted rather than expected, since the header checks below make sense only with three
    // columns.
    ASSERT_EQ(Model()->columnCount(), 3);
    EXPECT_EQ(Model()->headerData(0, Qt::Horizontal).toString(), "Varenr");
    EXPECT_EQ(Model()->headerData(1, Qt::Horizontal).toString(), "Tekst");
    EXPECT_EQ(Model()->headerData(2, Qt::Horizontal).toString(), "Innpris");
    EXPECT_EQ(Model()->rowCount(), 5);
    EXPECT_EQ(Cell(0, 0), "A0001");
    EXPECT_EQ(Cell(2, 1), QString::fromUtf8("R\u00f8rklammer"));
    EXPECT_EQ(Cell(4, 0), "A0005");
    EXPECT_EQ(GridRow(), 0);
    EXPECT_EQ(Enabled(), AtFirst);
    // Columns are as wide as their fields allow: Tekst (40) wider than Varenr (20).
    EXPECT_GT(grid_->columnWidth(1), grid_->columnWidth(0));

    table_.Close();
    EXPECT_EQ(Model()->rowCount(), 0);
    EXPECT_EQ(Model()->columnCount(), 0);
    // Closing must take the controls back to the state they had before the first opening.
    EXPECT_EQ(Enabled(), AllOff);
}

TEST_F(DataControls, NavigatorAndGridFollowEachOther) {
    Build();
    table_.Open();

    Click(nbNext);
    // RecNo counts from 1 and grid rows from 0, so record 2 stands in row 1.
    EXPECT_EQ(table_.RecNo(), 2);
    EXPECT_EQ(GridRow(), 1);
    Click(nbLast);
    EXPECT_EQ(table_.RecNo(), 5);
    EXPECT_EQ(GridRow(), 4);
    EXPECT_EQ(Enabled(), AtLast);
    // The vertical header marks the current record with an arrow and leaves the others blank.
    EXPECT_EQ(Model()->headerData(4, Qt::Vertical).toString(), QString::fromUtf8("\u25B6"));
    EXPECT_EQ(Model()->headerData(0, Qt::Vertical).toString(), "");

    // The other direction: a click in the grid moves the table, and the navigator has to go on
    // from there.
    ClickCell(1, 1);
    EXPECT_EQ(table_.RecNo(), 2);
    EXPECT_EQ(table_.FieldByName("Varenr")->AsString(), "A0002");
    Click(nbFirst);
    EXPECT_EQ(GridRow(), 0);
    EXPECT_EQ(Enabled(), AtFirst);
    Click(nbPrior); // disabled at the first record: nothing moves
    EXPECT_EQ(table_.RecNo(), 1);
}

TEST_F(DataControls, EditedCellIsPostedWhenTheRowIsLeft) {
    Build();
    table_.Open();

    // Enter passes the text to the field and puts the table in edit state, but nothing reaches the
    // database yet.
    TypeIntoCell(1, 1, "Ny tekst");
    EXPECT_EQ(table_.State(), dsEdit);
    EXPECT_EQ(Cell(1, 1), "Ny tekst");
    EXPECT_EQ(Enabled(), Editing);
    EXPECT_EQ(Stored(2, "Tekst"), "Vare 2"); // not yet posted

    // Going to another row moves the table's cursor, and that move posts the pending record.
    ClickCell(3, 0);
    EXPECT_EQ(table_.State(), dsBrowse);
    EXPECT_EQ(table_.RecNo(), 4);
    EXPECT_EQ(Stored(2, "Tekst"), "Ny tekst");
    EXPECT_EQ(Cell(1, 1), "Ny tekst");
}

TEST_F(DataControls, PostButtonTakesTheOpenEditorsTextAndPosts) {
    Build();
    table_.Open();

    // The editor is still open when Post is clicked, so its text has to reach the field before the
    // record is posted; otherwise the old text would be stored.
    TypeIntoCell(0, 1, QString::fromUtf8("Bl\u00e5 tekst"), /*enter=*/false);
    Click(nbPost);
    EXPECT_EQ(table_.State(), dsBrowse);
    EXPECT_EQ(Stored(1, "Tekst"), "Bl\u00e5 tekst");
    EXPECT_EQ(Cell(0, 1), QString::fromUtf8("Bl\u00e5 tekst"));
}

TEST_F(DataControls, InsertShowsANewRowAtTheCurrentPlaceAndPostStoresIt) {
    Build();
    table_.Open();
    ClickCell(2, 0);

    Click(nbInsert);
    EXPECT_EQ(table_.State(), dsInsert);
    ASSERT_EQ(Model()->rowCount(), 6);
    EXPECT_EQ(GridRow(), 2);
    EXPECT_EQ(Model()->headerData(2, Qt::Vertical).toString(), "*");
    EXPECT_EQ(Cell(2, 0), "");
    EXPECT_EQ(Cell(3, 0), "A0003"); // the records from here on move down one row

    TypeIntoCell(2, 0, "N0001");
    // Moving to another column stays on the same record, so the insert goes on and is not posted
    // between the two cells.
    TypeIntoCell(2, 1, "Ny vare");
    EXPECT_EQ(table_.State(), dsInsert);
    Click(nbPost);
    EXPECT_EQ(table_.State(), dsBrowse);
    EXPECT_EQ(Model()->rowCount(), 6);
    EXPECT_EQ(StoredCount(), 6);
    // SQLite gives a new row the highest rowid plus one, here 5 + 1 = 6.
    EXPECT_EQ(Stored(6, "Varenr"), "N0001");
    EXPECT_EQ(Stored(6, "Tekst"), "Ny vare");
    // The posted record is current and the grid shows it where the table holds it.
    EXPECT_EQ(Cell(GridRow(), 0), "N0001");
}

TEST_F(DataControls, CancelDropsAnEditOrAnInsertAndLeavingAnUntouchedNewRowDropsIt) {
    Build();
    table_.Open();

    // The text has already reached the field when Cancel is clicked, so both the shown cell and
    // the stored record are checked for the old value.
    TypeIntoCell(1, 1, "Endret");
    Click(nbCancel);
    EXPECT_EQ(table_.State(), dsBrowse);
    EXPECT_EQ(Cell(1, 1), "Vare 2");
    EXPECT_EQ(Stored(2, "Tekst"), "Vare 2");

    Click(nbInsert);
    ASSERT_EQ(Model()->rowCount(), 6);
    Click(nbCancel);
    EXPECT_EQ(Model()->rowCount(), 5);
    EXPECT_EQ(Cell(1, 0), "A0002");

    Click(nbInsert); // at row 1, before A0002
    ASSERT_EQ(Model()->rowCount(), 6);
    ClickCell(4, 0); // A0004, shown one row down while the new row stands above it
    // An untouched new row is dropped when it is left, not posted as an empty record: the stored
    // count stays 5 and A0004 moves from row 4 back to row 3.
    EXPECT_EQ(table_.State(), dsBrowse);
    EXPECT_EQ(Model()->rowCount(), 5);
    EXPECT_EQ(table_.FieldByName("Varenr")->AsString(), "A0004");
    EXPECT_EQ(GridRow(), 3);
    EXPECT_EQ(StoredCount(), 5);
}

// What is left after the answer. With Ok record 2 goes and A0003 moves up into row 1; with Cancel
// row 1 still holds A0002.
struct DeleteCase {
    const char* Name;
    QMessageBox::StandardButton Answer;
    int RecordsAfter;
    const char* SecondRowAfter;
};

class DeleteQuestion : public DataControls, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteQuestion, AsksFirstAndDeletesOnlyOnOk) {
    const DeleteCase& c = GetParam();
    Build();
    table_.Open();
    ClickCell(1, 0);

    // Armed before the click, which does not return until the question has been answered.
    BoxAnswer answer(c.Answer);
    Click(nbDelete);
    EXPECT_EQ(answer.Shown(), 1);
    EXPECT_EQ(answer.Text(), "Delete record?");
    EXPECT_EQ(answer.Format(), Qt::PlainText);
    EXPECT_EQ(StoredCount(), c.RecordsAfter);
    EXPECT_EQ(Model()->rowCount(), c.RecordsAfter);
    EXPECT_EQ(Cell(1, 0), c.SecondRowAfter);
    // The current row stays where it was, whether it now holds the old record or the one that
    // moved up.
    EXPECT_EQ(GridRow(), 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, DeleteQuestion,
                         ::testing::Values(DeleteCase{"Cancel", QMessageBox::Cancel, 5, "A0002"},
                                           DeleteCase{"Ok", QMessageBox::Ok, 4, "A0003"}),
                         [](const auto& test) { return std::string(test.param.Name); });

TEST_F(DataControls, FrozenWhileControlsAreDisabledAndCaughtUpOnceAtTheLastEnabling) {
    Build();
    table_.Open();
    // Painting fetches the pages the viewport needs, so the count taken below is a baseline that a
    // later repaint of unchanged rows does not raise.
    grid_->viewport()->repaint(); // what the grid shows when the run starts
    auto* model = grid_->GridModel();
    const long long pagesRead = model->PagesRead();
    QSignalSpy inserted(Model(), &QAbstractItemModel::rowsInserted);

    // Disabled twice to show that the calls nest: the controls may wake only after as many
    // enablings.
    table_.DisableControls();
    table_.DisableControls();
    for (const char* varenr : {"B0001", "B0002", "B0003"}) {
        table_.Append();
        table_.FieldByName("Varenr")->SetAsString(varenr);
        // A repaint in the middle of the run tempts the grid to read; the page count further down
        // shows that it did not.
        grid_->viewport()->repaint();
        EXPECT_EQ(Enabled(), AtFirst) << "the navigator must not follow mid-run";
        table_.Post();
    }
    // Moves the table to B0003, record 8, while the grid must go on showing five records with row
    // 0 current.
    table_.Last();
    grid_->viewport()->repaint();
    EXPECT_EQ(Model()->rowCount(), 5);
    EXPECT_EQ(Cell(4, 0), "A0005");
    EXPECT_EQ(GridRow(), 0);
    EXPECT_EQ(model->PagesRead(), pagesRead) << "a frozen grid reads nothing";

    // The first of two enablings leaves one disabling in force, so nothing may change yet.
    table_.EnableControls();
    EXPECT_EQ(Model()->rowCount(), 5);
    EXPECT_EQ(GridRow(), 0);

    table_.EnableControls();
    EXPECT_EQ(Model()->rowCount(), 8);
    // The three new records arrive as one insertion of rows, not as one signal for each Post.
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(GridRow(), 7);
    EXPECT_EQ(Cell(7, 0), "B0003");
    EXPECT_EQ(Enabled(), AtLast);
}

TEST_F(DataControls, TableOpenedWhileDisabledAppearsAtTheEnabling) {
    Build();
    // The opening happens unseen, so the enabling has to bring the columns, the rows and the
    // buttons all at once.
    table_.DisableControls();
    table_.Open();
    EXPECT_EQ(Model()->columnCount(), 0);
    EXPECT_EQ(Enabled(), AllOff);
    table_.EnableControls();
    EXPECT_EQ(Model()->columnCount(), 3);
    EXPECT_EQ(Model()->rowCount(), 5);
    EXPECT_EQ(Enabled(), AtFirst);
}

TEST_F(DataControls, RefusedPostWhenLeavingTheRowShowsTheErrorAndStaysOnTheRow) {
    // The unique Varenr makes the database refuse a second A0001, which record 1 already holds.
    Build({.Records = 5, .UniqueVarenr = true});
    table_.Open();

    TypeIntoCell(1, 0, "A0001"); // already taken
    // The refusal opens a message box while ClickCell is still running, so the answer has to be
    // waiting.
    BoxAnswer answer(QMessageBox::Ok);
    ClickCell(3, 0);
    // The grid may put the current row back only after more events have run, so this retries until
    // row 1 is current or the time runs out.
    QTRY_COMPARE(GridRow(), 1);
    EXPECT_EQ(answer.Shown(), 1);
    EXPECT_FALSE(answer.Text().isEmpty());
    // The typed value stays in the record being edited, where the user can correct it, while the
    // stored one is still A0002.
    EXPECT_EQ(table_.State(), dsEdit);
    EXPECT_EQ(Cell(1, 0), "A0001");
    EXPECT_EQ(Stored(2, "Varenr"), "A0002");

    // Put right, the record posts on leaving the row.
    TypeIntoCell(1, 0, "A0009");
    ClickCell(3, 0);
    EXPECT_EQ(table_.State(), dsBrowse);
    EXPECT_EQ(Stored(2, "Varenr"), "A0009");
}

TEST_F(DataControls, BadValueInACellShowsTheErrorAndChangesNothing) {
    Build();
    table_.Open();
    BoxAnswer answer(QMessageBox::Ok);
    // The text is "twelve" in letters, which a float field cannot convert. The error comes up when
    // the editor hands its text over, so the box is armed first.
    TypeIntoCell(0, 2, "tolv");
    QTRY_COMPARE(answer.Shown(), 1);
    EXPECT_TRUE(answer.Text().contains("tolv")) << answer.Text().toStdString();
    // The stored 1.5 is shown again, with the decimal comma that SetUp chose.
    EXPECT_EQ(Cell(0, 2), "1,5");
    EXPECT_FALSE(table_.Modified());
}

TEST_F(DataControls, ClosingWhileACellIsBeingEditedDiscardsTheRecord) {
    Build();
    table_.Open();
    TypeIntoCell(1, 1, "Halvferdig", /*enter=*/false);
    // The close comes while an editor is open, and its text must be neither posted nor written to
    // the closed table.
    table_.Close(); // as the table emptying does
    // Lets a queued handover from the editor arrive now, where it could still do harm, before the
    // checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(Model()->rowCount(), 0);
    EXPECT_EQ(Model()->columnCount(), 0);
    EXPECT_EQ(Enabled(), AllOff);

    table_.Open();
    EXPECT_EQ(Cell(1, 1), "Vare 2");
    EXPECT_EQ(Stored(2, "Tekst"), "Vare 2");
    EXPECT_EQ(table_.State(), dsBrowse);
}

TEST_F(DataControls, AFontChangeWhileTheClosingIsHeldBackReadsNoFreedField) {
    Build();
    // Without the three field objects made by Build, the table's fields live only as long as the
    // table is open.
    fields_.clear(); // the table makes fields of its own while it is open
    table_.Open();
    ASSERT_EQ(Model()->columnCount(), 3);
    const int width = grid_->columnWidth(1);

    table_.DisableControls();
    table_.Close(); // frees the fields it made; the grid hears of it at the enabling
    QFont font = grid_->font();
    // A larger font makes the grid measure its columns again at a moment when their fields no
    // longer exist, so it has to work from what it kept of them.
    font.setPointSize(font.pointSize() * 2);
    grid_->setFont(font);
    grid_->viewport()->repaint();
    EXPECT_GT(grid_->columnWidth(1), width) << "the columns still as the fields were";

    // The held-back close now reaches the controls, and the columns go.
    table_.EnableControls();
    EXPECT_EQ(Model()->columnCount(), 0);
    EXPECT_EQ(Enabled(), AllOff);
    table_.Open();
    EXPECT_EQ(Cell(2, 1), QString::fromUtf8("R\u00f8rklammer"));
}

TEST_F(DataControls, EmptyingWhileARecordIsInsertedShowsTheEmptyTableWithoutIt) {
    Build();
    table_.Open();
    Click(nbInsert);
    // The new row is in insert state with its editor open, so the close has both an unfinished
    // record and unfinished text to discard.
    TypeIntoCell(0, 0, "N0001", /*enter=*/false);

    // As the table emptying does it: close, empty, open for shared use.
    table_.Close();
    EXPECT_EQ(Model()->columnCount(), 0);
    // Exclusive use is set while the table is closed, and taken back before the opening that the
    // controls follow.
    table_.SetExclusive(true);
    table_.EmptyTable();
    table_.SetExclusive(false);
    table_.Open();
    QCoreApplication::processEvents();

    EXPECT_EQ(StoredCount(), 0);
    EXPECT_EQ(Model()->columnCount(), 3);
    EXPECT_EQ(Model()->rowCount(), 0);
    // Without a current cell the view's index is invalid, and the row of an invalid index is -1.
    EXPECT_EQ(GridRow(), -1);
    EXPECT_EQ(Enabled(), OnEmpty); // no record to edit or delete, nowhere to move
}

// One starting size for the table and the buttons expected after the failed run.
struct FailedRunCase {
    const char* Name;
    int Records;
    std::string EnabledAfter;
};

// Lets GoogleTest name the case in a failure instead of printing the bytes of the struct. It is
// found through the argument's type and so has to be in the same namespace.
void PrintTo(const FailedRunCase& c, std::ostream* out) {
    *out << c.Name;
}

class FailedRun : public DataControls, public ::testing::WithParamInterface<FailedRunCase> {};

TEST_P(FailedRun, TheNavigatorFollowsTheRecordTheCursorReturnedTo) {
    const FailedRunCase& c = GetParam();
    Build({.Records = c.Records});
    // An import run whose first line fails: the appended record is cancelled, controls disabled.
    table_.DisableControls();
    table_.Open();
    table_.Append();
    table_.FieldByName("Varenr")->SetAsString("HALV");
    // Takes the appended record away again and puts the cursor back on a real record, if there is
    // one; the controls have seen none of this when they are enabled.
    table_.Cancel();
    table_.EnableControls();

    EXPECT_EQ(Enabled(), c.EnabledAfter);
    // Record 1 when the table has records, 0 when it is empty.
    EXPECT_EQ(table_.RecNo(), std::min(c.Records, 1));
    Click(nbNext);
    // From record 1 Next goes to 2. In the empty table the button is disabled, so the number stays
    // 0.
    EXPECT_EQ(table_.RecNo(), std::min(c.Records, 2));
    EXPECT_EQ(StoredCount(), c.Records);
}

INSTANTIATE_TEST_SUITE_P(Tables, FailedRun,
                         ::testing::Values(FailedRunCase{"Empty", 0, OnEmpty},
                                           FailedRunCase{"Full", 5, AtFirst}),
                         [](const auto& test) { return std::string(test.param.Name); });

// A table far larger than the viewport, opened and painted once before each test.
class LargeTable : public DataControls {
protected:
    static constexpr int Records = 6000;

    void SetUp() override {
        DataControls::SetUp();
        Build({.Records = Records});
        table_.Open();
        grid_->viewport()->repaint();
        // The number of whole rows that fit the viewport. It depends on font and style, so the
        // tests derive their expected positions from it instead of fixed numbers.
        full_ = grid_->verticalScrollBar()->pageStep();
    }
    DBGridModel* GridModel() const { return grid_->GridModel(); }
    QString Varenr(int n) const { return QString::asprintf("A%04d", n); }
    // The record shown in the window's row, by its Varenr.
    QString Shown(int row) const { return Cell(row, 0); }
    void Key(int key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(grid_, static_cast<Qt::Key>(key), modifiers);
        QCoreApplication::processEvents();
    }
    void Wheel(int notches) {
        const QPointF at = grid_->viewport()->rect().center();
        // Qt counts 120 units for one notch of the wheel. A positive number turns it away from the
        // user, which scrolls towards the first record.
        QWheelEvent wheel(at, grid_->viewport()->mapToGlobal(at), {}, QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid_->viewport(), &wheel);
        QCoreApplication::processEvents();
    }
    // The view holds no more rows than fit its viewport, whatever the table's size.
    void ExpectBounded() const {
        const int rowHeight = grid_->verticalHeader()->defaultSectionSize();
        // The extra row is one cut off at the lower edge: a viewport of 350 with rows of 30 gives
        // 350 / 30 = 11 whole rows, so at most 12.
        EXPECT_LE(Model()->rowCount(), grid_->viewport()->height() / rowHeight + 1);
        EXPECT_LE(grid_->verticalHeader()->count(), Model()->rowCount());
    }

    int full_ = 0;
};

TEST_F(LargeTable, ScrollBarSpansTheTableWhileTheViewHoldsOnlyWhatFits) {
    ASSERT_GT(full_, 5);
    QScrollBar* bar = grid_->verticalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    // The bar's value is the number of records above the window. With 11 rows it ends at 5989,
    // where records 5990 to 6000 fill the view.
    EXPECT_EQ(bar->maximum(), Records - full_);
    ExpectBounded();
    EXPECT_EQ(Shown(0), "A0001");
    EXPECT_LE(GridModel()->PagesRead(), 1);

    // Scroll through all of it: the dataset stays where it is, pages come and go.
    for (int top = 0; top <= bar->maximum(); top += 50) {
        bar->setValue(top);
        grid_->viewport()->repaint();
        // With 50 records above the window the top row is A0051.
        ASSERT_EQ(Shown(0), Varenr(top + 1));
        ExpectBounded();
        // Pages left behind have to be dropped, or a scroll through the table would end with all
        // of it in memory.
        EXPECT_LE(GridModel()->CachedPages(), DBGridModel::MaxPages);
    }
    EXPECT_EQ(table_.RecNo(), 1);
    EXPECT_EQ(GridRow(), -1) << "the current record is outside the window";
    // Passing over the whole table takes at least one read for each of its pages.
    EXPECT_GE(GridModel()->PagesRead(), Records / DBGridModel::PageSize);

    bar->setValue(bar->maximum());
    grid_->viewport()->repaint();
    EXPECT_EQ(Shown(full_ - 1), "A6000");
    EXPECT_EQ(Cell(full_ - 2, 1), "Vare 5999");
    ExpectBounded();

    // A click in the scrolled window moves the dataset to the record shown there.
    ClickCell(2, 1);
    // The top row is record Records - full_ + 1, so row 2 is two further on: with 11 rows, 5990 +
    // 2 = 5992.
    EXPECT_EQ(table_.RecNo(), Records - full_ + 3);
    EXPECT_EQ(GridRow(), 2);
    EXPECT_EQ(Model()->headerData(2, Qt::Vertical).toString(), QString::fromUtf8("\u25B6"));
}

TEST_F(LargeTable, NavigatorKeysAndWheelMoveTheWindow) {
    QScrollBar* bar = grid_->verticalScrollBar();
    Click(nbLast);
    grid_->viewport()->repaint();
    EXPECT_EQ(table_.RecNo(), Records);
    EXPECT_EQ(bar->value(), Records - full_);
    EXPECT_EQ(Shown(GridRow()), "A6000");
    EXPECT_EQ(GridRow(), full_ - 1);
    // A jump to the end reads the pages around the last record and not those in between.
    EXPECT_LE(GridModel()->PagesRead(), 3);
    ExpectBounded();

    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(table_.RecNo(), 1);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(GridRow(), 0);

    // Down within the window moves the current row; at its lower edge the window moves too.
    for (int i = 1; i < full_; ++i)
        Key(Qt::Key_Down);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(GridRow(), full_ - 1);
    Key(Qt::Key_Down);
    // The window followed by a single row: record full_ + 1 stands at the lower edge and one
    // record is above the top.
    EXPECT_EQ(table_.RecNo(), full_ + 1);
    EXPECT_EQ(bar->value(), 1);
    EXPECT_EQ(Shown(GridRow()), Varenr(full_ + 1));

    Key(Qt::Key_PageDown);
    // A page is full_ records, so from full_ + 1 the cursor comes to 2 * full_ + 1.
    EXPECT_EQ(table_.RecNo(), 2 * full_ + 1);
    EXPECT_EQ(Shown(GridRow()), Varenr(2 * full_ + 1));
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(table_.RecNo(), Records);
    Key(Qt::Key_Down); // nothing below the last record
    EXPECT_EQ(table_.RecNo(), Records);
    Key(Qt::Key_PageUp);
    EXPECT_EQ(table_.RecNo(), Records - full_);
    // The window held the last full_ records, so the target lay just above it and becomes the top
    // row.
    EXPECT_EQ(GridRow(), 0);

    // The wheel scrolls the window, not the dataset; a key brings the current record back.
    const int top = bar->value();
    const int lines = QApplication::wheelScrollLines();
    // With 11 rows and 3 lines a notch, the top value is 5988. Two notches up give 5982 and show
    // A5983 first; one notch down gives 5985.
    Wheel(2);
    EXPECT_EQ(bar->value(), top - 2 * lines);
    EXPECT_EQ(Shown(0), Varenr(top - 2 * lines + 1));
    Wheel(-1);
    EXPECT_EQ(bar->value(), top - lines);
    EXPECT_EQ(table_.RecNo(), Records - full_);
    // The current record has not moved, but the window now starts one notch above it, so it stands
    // that many rows down.
    EXPECT_EQ(GridRow(), lines);
    Key(Qt::Key_Up);
    EXPECT_EQ(table_.RecNo(), Records - full_ - 1);
    EXPECT_EQ(Shown(GridRow()), Varenr(Records - full_ - 1));
    ExpectBounded();

    // A move made by the program, far from the window, must bring the window along as a key does.
    table_.SetRecNo(3000);
    EXPECT_EQ(Shown(GridRow()), "A3000");
    ExpectBounded();
}

TEST_F(LargeTable, AnInsertAtTheEndScrollsTheNewRowIntoViewAndCancelTakesItAway) {
    QScrollBar* bar = grid_->verticalScrollBar();
    Click(nbLast);
    Click(nbInsert);
    ASSERT_EQ(table_.State(), dsInsert);
    // The unposted row counts as one more record, so the bar can go one step further than before.
    EXPECT_EQ(bar->maximum(), Records + 1 - full_);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(GridRow(), full_ - 1);
    EXPECT_EQ(Model()->headerData(GridRow(), Qt::Vertical).toString(), "*");
    EXPECT_EQ(Shown(GridRow()), "");
    // After Last the cursor is at the end, so the new row comes below A6000; inserted elsewhere,
    // it pushes the current record down.
    EXPECT_EQ(Shown(GridRow() - 1), "A6000");
    ExpectBounded();

    Click(nbCancel);
    // With the new row gone the bar's range shrinks by one, and the window must move back with it
    // so that A6000 is again in the bottom row.
    EXPECT_EQ(bar->maximum(), Records - full_);
    EXPECT_EQ(Shown(GridRow()), "A6000");
    EXPECT_EQ(GridRow(), full_ - 1);
}

TEST_F(LargeTable, ResizingTheGridRefitsTheWindowAroundTheCurrentRecord) {
    Click(nbLast);
    // No layout manages the grid, so the size set here stands: 360 becomes 180, and doubling it
    // later gives exactly 360 again.
    grid_->resize(grid_->width(), grid_->height() / 2);
    QCoreApplication::processEvents();
    const int full = grid_->verticalScrollBar()->pageStep();
    // Without fewer rows than before, the checks that follow would prove nothing.
    ASSERT_LT(full, full_);
    ExpectBounded();
    EXPECT_EQ(grid_->verticalScrollBar()->maximum(), Records - full);
    EXPECT_EQ(Shown(GridRow()), "A6000");
    EXPECT_EQ(GridRow(), full - 1);

    grid_->resize(grid_->width(), grid_->height() * 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid_->verticalScrollBar()->pageStep(), full_);
    // The window was at the end of the table, so it has to move up to fill the space gained. No
    // record is left for a cut-off row, so the count is exactly full_.
    EXPECT_EQ(Model()->rowCount(), full_);
    EXPECT_EQ(Shown(full_ - 1), "A6000") << "no blank rows below the last record";
}

TEST_F(LargeTable, ScrollingAwayFromAnEditedRecordKeepsItsTextOnThatRecord) {
    TypeIntoCell(1, 1, "Endret", /*enter=*/false);
    // Puts record 1001 at the top, so the row where the editor stood now belongs to record 1002.
    grid_->verticalScrollBar()->setValue(1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(table_.State(), dsEdit);
    // The editor's text went into the field when its row left the window; the record is still
    // being edited and not posted.
    EXPECT_EQ(table_.FieldByName("Tekst")->AsString(), "Endret");
    EXPECT_EQ(Cell(1, 1), "Vare 1002") << "no editor's text over another record";

    grid_->verticalScrollBar()->setValue(0);
    EXPECT_EQ(Cell(1, 1), "Endret");
    Click(nbPost);
    EXPECT_EQ(Stored(2, "Tekst"), "Endret");
    // Record 1002 stood in the editor's row meanwhile and must not have received its text.
    EXPECT_EQ(Stored(1002, "Tekst"), "Vare 1002");
}

} // namespace
