#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "data/store/sqlco.h"
#include "support/log.h"
#include "testsupport/log_capture.h"
#include "testsupport/temp_dir.h"

namespace storetest {

// Waits until cond holds, for at most the deadline; gives whether it held.
inline bool WaitUntil(const std::function<bool()>& cond,
                      std::chrono::milliseconds deadline = std::chrono::milliseconds(10000)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// How long a test watches for something that must not happen.
inline constexpr std::chrono::milliseconds kQuietPeriod{300};

// A store on a migrated database file in a fresh folder.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = store::OpenDB(dir.path().string());
        ASSERT_TRUE(opened) << opened.error().message();
        s = *opened;
        auto err = s->Migrate();
        ASSERT_FALSE(err) << err.message();
    }
    void TearDown() override {
        if (s) {
            store::CloseDB(*s);
        }
    }

    // Runs a script on the store's own file.
    void Exec(std::string_view script) {
        auto err = s->DB()->ExecScript(script);
        ASSERT_FALSE(err) << err.message() << "\n" << script;
    }

    // The first column of the first row as text ("NULL" for NULL, "none" without row).
    std::string Text(std::string_view query) {
        std::string out = "none";
        auto err = s->DB()->QueryRow(query, {}, [&](const store::sql::Stmt& st) {
            std::optional<std::string> v;
            auto e = st.Read(0, v);
            out = v ? *v : "NULL";
            return e;
        });
        if (err && !err.Is(store::sql::ErrNoRows)) {
            ADD_FAILURE() << err.message() << "\n" << query;
        }
        return out;
    }

    int64_t Int(std::string_view query) {
        int64_t out = -999;
        auto err = s->DB()->QueryRow(query, {}, [&](const store::sql::Stmt& st) { return st.Read(0, out); });
        EXPECT_FALSE(err) << err.message() << "\n" << query;
        return out;
    }

    testsupport::TempDir dir;
    std::shared_ptr<store::Sqlco> s;
};

using testsupport::LogCapture;

}  // namespace storetest
