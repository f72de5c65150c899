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
#include "testsupport/log_capture.h"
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

using testsupport::LogCapture;

}  // namespace storetest
