#include "ImportFixture.h"

#include "common/FeilUnit.h"
#include "data/ClientComponents.h"
#include "data/ClientConfiguration.h"
#include "data/Table.h"
#include "forms/Application.h"
#include "forms/BitBtn.h"
#include "forms/Label.h"
#include "forms/OpenDialog.h"
#include "registry/Registry.h"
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

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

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

[[maybe_unused]] testing::Environment* const gEnvironment =
    testing::AddGlobalTestEnvironment(new ProgramEnvironment);

std::string ReadSourceFile(const std::string& relative) {
    const char* root = std::getenv("VK_TEST_SOURCE_DIR");
    const fs::path path = fs::path(root && *root ? root : IMPORT_SOURCE_DIR) / relative;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << path;
    return text.str();
}

const char* const FieldNames[] = {
    "Varenr",       "Tekst",         "Interntekst", "Spesifikasjon",  "LeverVarenr",
    "Levernr",      "LeverNavn",     "Innpris",     "Rabatt",         "Fraktpris",
    "Direktekost",  "Kostpris",      "Paaslag",     "PaaslagProsent", "Utpris",
    "MvaSum",       "InklMva",       "Enhet",       "Minimum",        "Iordre",
    "Posisjon",     "Gruppe",        "SistInn",     "SistUt",         "SistBestillt",
    "LeverInnpris", "LeverKostpris", "LeverUtpris", "LeverPaalager",  "LeverEnhet",
    "Variabel",     "Notat",         "Arbeid",      "Egenproduksjon", "Avdeling",
    "ToEnheter",    "IBestilling",   "Bestillt",    "Flagg",          "PaaLager",
};

bool IsBoolean(std::string_view name) {
    return name == "PaaslagProsent" || name == "Arbeid" || name == "Egenproduksjon" ||
           name == "ToEnheter" || name == "IBestilling";
}

struct PgConnection {
    explicit PgConnection(const std::string& conninfo) : conn(PQconnectdb(conninfo.c_str())) {}
    ~PgConnection() { PQfinish(conn); }
    PGconn* conn;
};

void PgExec(PGconn* conn, const std::string& sql) {
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(conn, sql.c_str()), PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    ASSERT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        << sql << ": " << PQerrorMessage(conn);
}

} // namespace

std::string ServerParamName(const testing::TestParamInfo<Server>& info) {
    return info.param == Server::Embedded ? "Embedded" : "Postgres";
}

void PrintTo(Server server, std::ostream* os) {
    *os << (server == Server::Embedded ? "Embedded" : "Postgres");
}

std::string PostgresConninfo() {
    const char* conninfo = std::getenv("VK_TEST_PG_CONNINFO");
    return conninfo ? conninfo : "";
}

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

TableHolder::TableHolder(const std::string& databaseName, bool exclusive) {
    int down[2];
    int up[2];
    if (pipe(down) != 0 || pipe(up) != 0)
        throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(down[0], 0);
        dup2(up[1], 1);
        close(down[1]);
        close(up[0]);
        const std::string mode = exclusive ? "exclusive" : "shared";
        execl(IMPORT_TABLE_HOLDER, IMPORT_TABLE_HOLDER, databaseName.c_str(), mode.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(down[0]);
    close(up[1]);
    toChild_ = down[1];
    char c;
    while (read(up[0], &c, 1) == 1 && c != '\n')
        status_ += c;
    close(up[0]);
}

TableHolder::~TableHolder() {
    if (toChild_ >= 0)
        close(toChild_);
    if (pid_ > 0)
        waitpid(pid_, nullptr, 0);
}

void ImportFixture::SetUp() {
    char folder[] = "/tmp/vk-import-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    machine_ = folder;
    setenv("VAREKONV_MACHINE", folder, 1);
    Formats().DecimalSeparator = ',';
    ImportCounter = 0;

    if (server_ == Server::Postgres) {
        if (PostgresConninfo().empty()) {
            const char* ci = std::getenv("CI");
            if (ci && std::string(ci) == "true")
                FAIL() << "VK_TEST_PG_CONNINFO is not set (scripts/start-postgres)";
            GTEST_SKIP() << "VK_TEST_PG_CONNINFO is not set";
        }
        ProvisionPostgres();
    } else {
        ProvisionEmbedded();
    }
    if (HasFatalFailure())
        return;

    watcher_ = std::make_unique<QTimer>();
    QObject::connect(watcher_.get(), &QTimer::timeout, [this] { Watch(); });
    watcher_->start(5);
    MsgForm = new TMsgForm();
    CreateForm();
}

void ImportFixture::TearDown() {
    DestroyForm();
    delete MsgForm;
    MsgForm = nullptr;
    watcher_.reset();
    if (PriceFile.IsOpen())
        PriceFile.Close();
    if (pgCreated_) {
        PgConnection admin(PostgresConninfo() + " dbname=postgres");
        PgExec(admin.conn, "DROP DATABASE \"" + database_ + "\" WITH (FORCE)");
    }
    std::error_code ignored;
    fs::remove_all(machine_, ignored);
}

void ImportFixture::ProvisionEmbedded() {
    fs::create_directories(machine_ / "server");
    const std::string path = (machine_ / "server" / "Drammik.sqlite").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string sql = "PRAGMA journal_mode=WAL;" + ReadSourceFile("db/sqlite/Varer.sql");
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

void ImportFixture::ProvisionPostgres() {
    static std::atomic<int> serial{0};
    database_ = "vk_import_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    {
        PgConnection admin(PostgresConninfo() + " dbname=postgres");
        ASSERT_EQ(PQstatus(admin.conn), CONNECTION_OK) << PQerrorMessage(admin.conn);
        PgExec(admin.conn, "CREATE DATABASE \"" + database_ + "\"");
        pgCreated_ = true;
    }
    PgConnection db(PostgresConninfo() + " dbname=" + database_);
    ASSERT_EQ(PQstatus(db.conn), CONNECTION_OK) << PQerrorMessage(db.conn);
    PgExec(db.conn, ReadSourceFile("db/postgres/Varer.sql"));

    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(ClientConfigurationKey, true));
    registry.WriteString("Protocol", "TCP/IP");
    registry.WriteString("ServerName", PostgresConninfo());
}

void ImportFixture::CreateForm() {
    form_ = new TVareKonverterForm();
    VareKonverterForm = form_;
    if (server_ == Server::Postgres)
        form_->Vtable->SetDatabaseName(database_);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_));
}

void ImportFixture::DestroyForm() {
    delete form_;
    form_ = nullptr;
}

void ImportFixture::WritePriceFile(const std::string& bytes) {
    fs::create_directories(PriceFilePath().parent_path());
    std::ofstream(PriceFilePath(), std::ios::binary) << bytes;
}

fs::path ImportFixture::PriceFilePath() const {
    return machine_ / "drive_c" / "ff" / "data" / "priser.txt";
}

std::vector<Box> ImportFixture::Click(QWidget* button) {
    boxes_.clear();
    QTest::mouseClick(button, Qt::LeftButton);
    return std::move(boxes_);
}

std::vector<Box> ImportFixture::StartImport() {
    return Click(form_->BitBtn1);
}

std::vector<Box> ImportFixture::BoxesShownBy(const std::function<void()>& action) {
    boxes_.clear();
    action();
    QTest::qWait(50);
    return std::move(boxes_);
}

void ImportFixture::EndServerSessions() {
    PgConnection admin(PostgresConninfo() + " dbname=postgres");
    PgExec(admin.conn, "SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity "
                       "WHERE datname = '" +
                           database_ + "'");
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
        fileAction_ = nullptr;
        action(dialog);
    }
}

std::string ImportFixture::LinjeCaption() const {
    return form_->Linje->Caption();
}

std::vector<Record> ImportFixture::Records() const {
    std::vector<Record> records;
    if (server_ == Server::Embedded) {
        sqlite3* db = nullptr;
        const std::string path = (machine_ / "server" / "Drammik.sqlite").string();
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(
            sqlite3_prepare_v2(db, "SELECT * FROM \"Varer\" ORDER BY rowid", -1, &stmt, nullptr),
            SQLITE_OK)
            << sqlite3_errmsg(db);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            Record record;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                record[sqlite3_column_name(stmt, i)] =
                    text ? std::optional<std::string>(text) : std::nullopt;
            }
            records.push_back(std::move(record));
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return records;
    }
    std::string columns;
    for (const char* name : FieldNames) {
        if (!columns.empty())
            columns += ", ";
        columns += "\"" + std::string(name) + "\"" + (IsBoolean(name) ? "::int" : "") + " AS \"" +
                   name + "\"";
    }
    PgConnection db(PostgresConninfo() + " dbname=" + database_);
    std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexec(db.conn, ("SELECT " + columns + " FROM \"Varer\" ORDER BY \"_identity\"").c_str()),
        PQclear);
    EXPECT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK) << PQerrorMessage(db.conn);
    for (int row = 0; row < PQntuples(result.get()); ++row) {
        Record record;
        for (int i = 0; i < PQnfields(result.get()); ++i)
            record[PQfname(result.get(), i)] =
                PQgetisnull(result.get(), row, i)
                    ? std::nullopt
                    : std::optional<std::string>(PQgetvalue(result.get(), row, i));
        records.push_back(std::move(record));
    }
    return records;
}
