#pragma once

#include "Program.h"
#include "TestMachine.h"
#include "TestServers.h"

#include "import/TzKonv.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

double Number(const Record& record, const std::string& field);

// A box the application showed, read and answered by the watcher. Text is what the box shows:
// markup rendered, unless the box shows its text as plain text.
struct Box {
    std::string Title;
    std::string Text;
};

// An 87-byte price line in the supplier's columns; the texts are the file's own (DOS) bytes.
std::string PriceFileLine(std::string_view varenr, std::string_view tekst, std::string_view intern,
                          std::string_view enhet, std::string_view price, std::string_view gruppe);

// A second process that holds "Varer" open (shared, or exclusive when asked) through the table
// layer until it is destroyed.
class TableHolder {
public:
    explicit TableHolder(const std::string& databaseName, bool exclusive = false);
    // "open", or the error the holder met.
    const std::string& Status() const { return status_; }

private:
    Program holder_;
    std::string status_;
};

// A machine folder of its own with a provisioned "Drammik" on the chosen server, the main window
// and the message dialog, and a watcher that answers the boxes and dialogs the handlers open.
class ImportFixture : public testing::Test {
protected:
    explicit ImportFixture(ServerKind kind) : kind_(kind) {}
    void SetUp() override;
    void TearDown() override;

    // Creates the main window (again) as the program does, shown.
    void CreateForm();
    void DestroyForm();

    // The price file at the default path "c:\ff\data\priser.txt".
    void WritePriceFile(const std::string& bytes);
    std::filesystem::path PriceFilePath() const;

    // Clicks the button with the mouse; returns the boxes that the click brought up.
    std::vector<Box> Click(QWidget* button);
    std::vector<Box> StartImport();
    // Runs the action; returns the boxes it brought up, also those shown once the event loop
    // came round (a failure met while painting).
    std::vector<Box> BoxesShownBy(const std::function<void()>& action);

    // How the next message dialog is answered.
    enum class Answer { Ja, Nei, CloseBox };
    void AnswerNextQuestion(Answer answer);
    // What to do with the next open-file dialog.
    void HandleNextFileDialog(std::function<void(class QFileDialog*)> action);

    std::vector<Record> Records() const;

    std::string DatabaseName() const { return server->Alias(); }
    // Ends every session on the program's PostgreSQL database from outside, as a failing or
    // restarted server would, and waits until they are gone.
    void EndServerSessions();
    std::string LinjeCaption() const;

    const ServerKind kind_;
    TestMachine machine;
    std::unique_ptr<TestServer> server;
    TVareKonverterForm* form_ = nullptr;

private:
    void Watch();

    std::unique_ptr<QTimer> watcher_;
    std::vector<Box> boxes_;
    std::optional<Answer> answer_;
    std::function<void(QFileDialog*)> fileAction_;
};

class EmbeddedTest : public ImportFixture {
protected:
    EmbeddedTest() : ImportFixture(ServerKind::Embedded) {}
};

class PostgresTest : public ImportFixture {
protected:
    PostgresTest() : ImportFixture(ServerKind::Postgres) {}
};

class BothServersTest : public ImportFixture, public testing::WithParamInterface<ServerKind> {
protected:
    BothServersTest() : ImportFixture(GetParam()) {}
};
