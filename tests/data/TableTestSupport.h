#pragma once

#include "TestMachine.h"
#include "TestServers.h"
#include "data/ErrorCodes.h"
#include "data/Field.h"
#include "data/Table.h"
#include "runtime/FormatSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// The message of what the call raises, or "<no error>".
template <class F> std::string ErrorOf(F&& call) {
    try {
        call();
    } catch (const Exception& error) {
        return error.Message();
    }
    return "<no error>";
}

template <class F> int CodeOf(F&& call) {
    try {
        call();
    } catch (const EffDatabaseError& error) {
        return error.ErrorCode();
    } catch (const Exception&) {
        return -1;
    }
    return 0;
}

// The forty field objects of "Varer", created on the table from a stored list as the main window
// does; the table named "Vtable", database the server's alias, table "Varer".
struct VarerTable {
    explicit VarerTable(const std::string& alias, bool exclusive = false);
    TField& Field(const std::string& name) const { return *table.FieldByName(name); }
    TffTable table;
    std::vector<std::unique_ptr<TField>> fields;
};

// The fourteen field sets of one imported record, with the article number given.
void SetImportFields(VarerTable& varer, const std::string& varenr);

// Every test here runs on its own machine folder, against a server of its own.
class ServerTest : public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override {
        Formats().DecimalSeparator = ',';
        if (GetParam() == ServerKind::Postgres) {
            RequirePostgres();
            if (HasFatalFailure() || IsSkipped())
                return;
        }
        server = TestServer::Create(GetParam());
    }

    TestMachine machine;
    std::unique_ptr<TestServer> server;
};

#define VK_ON_BOTH_SERVERS(Suite)                                                                  \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        Servers, Suite, ::testing::Values(ServerKind::Embedded, ServerKind::Postgres), ServerName)
