/*
 * Gives a test its surroundings: the program's modules once per process, then a server, the
 * message dialog, the main window and a polling timer for each test. A handler that opens a box or
 * dialog blocks the test's click, so the timer does the answering from inside that wait: Watch
 * reads and closes message boxes, gives the prepared answer to the question and runs the prepared
 * action on a file dialog. Answers and actions must thus be set before the click. Boxes collect in
 * boxes_, which Click and BoxesShownBy clear first and hand over at the end.
 */
#include "ImportFixture.h"

#include "common/FeilUnit.h"
#include "data/ClientComponents.h"
#include "data/Table.h"
#include "forms/Application.h"
#include "forms/BitBtn.h"
#include "forms/Label.h"
#include "forms/OpenDialog.h"
#include "runtime/FormatSettings.h"
#include "runtime/Modules.h"
#include "runtime/RuntimeModule.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>

#include <charconv>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Static storage, because Qt's application object needs argc and argv to stay valid for as long as
// it lives.
int gArgc = 1;
char gProgram[] = "import_tests";
char* gArgv[] = {gProgram, nullptr};

// The modules the main window needs, started once per test process as the program starts them.
class ProgramEnvironment : public testing::Environment {
public:
    void SetUp() override {
        RegisterRuntimeModule();
        RegisterFormsModule(gArgc, gArgv);
        RegisterDataModule();
        Modules::Startup();
        Application->Initialize();
        Application->SetTitle("Varekonvertering");
    }
    void TearDown() override { Modules::Shutdown(); }
};

// Registered during static initialization, before the tests run. GoogleTest takes ownership and
// deletes the object, so nothing here may.
[[maybe_unused]] testing::Environment* const gEnvironment =
    testing::AddGlobalTestEnvironment(new ProgramEnvironment);

} // namespace

// A null gives -1 and text that is not wholly a number gives -2, so either shows up as a wrong
// price in a comparison. "12.5" gives 12.5, while "12.5x" stops short of the end and gives -2.
double Number(const Record& record, const std::string& field) {
    const auto& value = record.at(field);
    if (!value)
        return -1.0;
    // The server writes a point; std::stod would follow the C library's locale, which Qt sets
    // from the environment.
    double number = 0;
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), number);
    return error == std::errc() && end == value->data() + value->size() ? number : -2.0;
}

// The columns are 4 + 7 + 7 + 40 + 11 + 1 + 3 + 9 + 5 = 87 bytes, which puts the price at 74 to
// 82, counted from 1. Left-aligned texts are padded or cut to their width. The price is
// right-aligned, "12,50" getting four blanks in front; one longer than nine bytes is not cut and
// pushes the group to the right.
std::string PriceFileLine(std::string_view varenr, std::string_view tekst, std::string_view intern,
                          std::string_view enhet, std::string_view price, std::string_view gruppe) {
    auto left = [](std::string_view text, std::size_t width) {
        std::string s(text);
        s.resize(width, ' ');
        return s;
    };
    std::string right(9 - std::min<std::size_t>(9, price.size()), ' ');
    right.append(price);
    return "0001" + left(varenr, 7) + left("", 7) + left(tekst, 40) + left(intern, 11) + " " +
           left(enhet, 3) + right + left(gruppe, 5);
}

// Reading the first line waits for the other process to report, so the outcome is known once the
// constructor returns. holder_ must stay declared before status_, since members are initialized in
// that order.
TableHolder::TableHolder(const std::string& databaseName, bool exclusive)
    : holder_(IMPORT_TABLE_HOLDER, {databaseName, exclusive ? "exclusive" : "shared"}),
      status_(holder_.ReadLine()) {}

void ImportFixture::SetUp() {
    // Both are global to the process and changed by tests, so each test starts by setting them
    // again.
    Formats().DecimalSeparator = ',';
    ImportCounter = 0;
    if (kind_ == ServerKind::Postgres) {
        RequirePostgres();
        // A failed requirement or a skip in RequirePostgres returns from that function alone, so
        // SetUp has to check and stop here itself.
        if (HasFatalFailure() || IsSkipped())
            return;
    }
    server = TestServer::Create(kind_);

    watcher_ = std::make_unique<QTimer>();
    QObject::connect(watcher_.get(), &QTimer::timeout, [this] { Watch(); });
    watcher_->start(5);
    MsgForm = new TMsgForm();
    CreateForm();
}

// Also runs after a SetUp that stopped early, when the pointers may still be null; deleting null
// does nothing. MsgForm is set to null because Watch tests it, and PriceFile is global, so a file
// left open would carry over into the next test.
void ImportFixture::TearDown() {
    DestroyForm();
    delete MsgForm;
    MsgForm = nullptr;
    watcher_.reset();
    if (PriceFile.IsOpen())
        PriceFile.Close();
}

void ImportFixture::CreateForm() {
    form_ = new TVareKonverterForm();
    VareKonverterForm = form_;
    // The embedded server is used under the database name the form already has.
    if (kind_ == ServerKind::Postgres)
        form_->Vtable->SetDatabaseName(server->Alias());
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_));
}

void ImportFixture::DestroyForm() {
    delete form_;
    // Lets TearDown call this again after a test has already destroyed the window.
    form_ = nullptr;
}

void ImportFixture::WritePriceFile(const std::string& bytes) {
    fs::create_directories(PriceFilePath().parent_path());
    std::ofstream(PriceFilePath(), std::ios::binary) << bytes;
}

fs::path ImportFixture::PriceFilePath() const {
    return machine.DriveC() / "ff" / "data" / "priser.txt";
}

std::vector<Box> ImportFixture::Click(QWidget* button) {
    boxes_.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    return std::move(boxes_);
}

std::vector<Box> ImportFixture::StartImport() {
    return Click(form_->BitBtn1);
}

// Painting can fail after the action has returned, so the event loop runs 50 ms more, about ten
// rounds of the 5 ms watcher.
std::vector<Box> ImportFixture::BoxesShownBy(const std::function<void()>& action) {
    boxes_.clear();
    action();
    QTest::qWait(50);
    return std::move(boxes_);
}

void ImportFixture::EndServerSessions() {
    // The second argument makes PostgreSQL wait up to 10000 ms for each session to end. The
    // query's own session is left out, or it would cut itself off.
    server->Exec("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity "
                 "WHERE datname = current_database() AND pid <> pg_backend_pid()");
}

void ImportFixture::AnswerNextQuestion(Answer answer) {
    answer_ = answer;
}

void ImportFixture::HandleNextFileDialog(std::function<void(QFileDialog*)> action) {
    fileAction_ = std::move(action);
}

void ImportFixture::Watch() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible()) {
            // Follows Qt's own choice of how to show the text. An AutoText box with tags loses
            // them here as it does on screen, while a plain text box keeps them, which lets a test
            // see whether markup from the price file was rendered.
            const bool markup =
                box->textFormat() == Qt::RichText ||
                (box->textFormat() == Qt::AutoText && Qt::mightBeRichText(box->text()));
            const QString shown =
                markup ? QTextDocumentFragment::fromHtml(box->text()).toPlainText() : box->text();
            boxes_.push_back({box->windowTitle().toStdString(), shown.toStdString()});
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            return;
        }
    }
    if (answer_ && MsgForm && MsgForm->isVisible()) {
        const Answer answer = *answer_;
        // One answer serves one question; a second question would stay open until the test had
        // prepared for it.
        answer_.reset();
        if (answer == Answer::Ja)
            QTest::mouseClick(MsgForm->JaKnapp, Qt::LeftButton);
        else if (answer == Answer::Nei)
            QTest::mouseClick(MsgForm->NeiKnapp, Qt::LeftButton);
        else
            MsgForm->close();
        return;
    }
    QFileDialog* dialog = TOpenDialog::CurrentDialog();
    if (fileAction_ && dialog && dialog->isVisible()) {
        auto action = std::move(fileAction_);
        // A moved-from std::function may still hold something, so it is emptied outright to keep
        // the action from running on a later dialog.
        fileAction_ = nullptr;
        action(dialog);
    }
}

std::string ImportFixture::LinjeCaption() const {
    return form_->Linje->Caption();
}

std::vector<Record> ImportFixture::Records() const {
    return server->Varer();
}
