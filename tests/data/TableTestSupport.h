#pragma once

#include "TestServers.h"
#include "data/ErrorCodes.h"
#include "runtime/FormatSettings.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string_view>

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

inline bool UnderCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string_view(ci) == "true";
}

// Every test here runs on its own machine folder, against a server of its own.
class ServerTest : public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override {
        Formats().DecimalSeparator = ',';
        if (GetParam() == ServerKind::Postgres && PostgresConninfo().empty()) {
            if (UnderCi())
                FAIL() << "VK_TEST_PG_CONNINFO is not set; scripts/start-postgres starts a server";
            GTEST_SKIP() << "no PostgreSQL server (VK_TEST_PG_CONNINFO)";
        }
        server = TestServer::Create(GetParam());
    }

    TempMachine machine;
    std::unique_ptr<TestServer> server;
};

inline std::string ServerName(const ::testing::TestParamInfo<ServerKind>& info) {
    return KindName(info.param);
}

#define VK_ON_BOTH_SERVERS(Suite)                                                                  \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        Servers, Suite, ::testing::Values(ServerKind::Embedded, ServerKind::Postgres), ServerName)
