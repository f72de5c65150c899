#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/store/sqlco.h"
#include "support/log.h"
#include "testsupport/temp_dir.h"

namespace storetest {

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

// Collects the lines of the standard log while it lives.
class LogCapture {
public:
    LogCapture() {
        {
            std::lock_guard lk(mu());
            lines().clear();
        }
        support::log::SetSinkForTest(&Sink);
    }
    ~LogCapture() { support::log::SetSinkForTest(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines without their date and time.
    std::vector<std::string> Lines() const {
        std::lock_guard lk(mu());
        return lines();
    }

private:
    static void Sink(std::string_view line) {
        std::lock_guard lk(mu());
        // "2026/12/17 14:05:09 message\n"
        std::string_view rest = line.size() > 20 ? line.substr(20) : line;
        if (!rest.empty() && rest.back() == '\n') {
            rest.remove_suffix(1);
        }
        lines().emplace_back(rest);
    }
    static std::mutex& mu() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
};

}  // namespace storetest
