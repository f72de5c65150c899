#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/cfg/config.h"
#include "core/cfg/preferences.h"
#include "data/network/client.h"
#include "fixture.h"
#include "testsupport/central_server.h"

namespace storetest {

// Points the configuration at a temporary folder whose preferences give the
// request time-out, once for the whole test program.
inline void UsePreferences(int reqTimeout) {
    static testsupport::TempDir* conf = new testsupport::TempDir();
    ::setenv("XDG_CONFIG_HOME", conf->path().c_str(), 1);
    std::filesystem::create_directories(cfg::GetDataPath());
    cfg::Preferences p = cfg::GetDefaultPreferences();
    p.ReqTimeout = reqTimeout;
    auto err = cfg::SavePreferences(p);
    ASSERT_FALSE(err) << err.message();
    network::ResetForTest();
    network::Setup(p);
}

// A store on a fresh database whose API base is a central-server double on
// loopback; the short request time-out is 2 seconds (a slow answer, which ends when the
// server stops, outlasts it).
class ServerTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        UsePreferences(2);
        ASSERT_FALSE(server.Start());
        s->SetAPIURL(server.APIBase());
    }
    void TearDown() override {
        server.Stop();
        StoreTest::TearDown();
    }

    using Fault = testsupport::CentralServer::Fault;
    testsupport::CentralServer server;
};

}  // namespace storetest
