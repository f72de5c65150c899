#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/cfg/preferences.h"
#include "core/metier/records.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "support/timeutil.h"
#include "testsupport/memory_store.h"

namespace metier_test {

// Installs a fresh in-memory store, fixes the clock at 2026-03-15 10:00 local time
// and leaves no client, no waiting list and no point of sale in the session.
class MetierTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = NewStore();
        ASSERT_FALSE(metier::Setup(store, "http://127.0.0.1:9"));
        support::SetClockForTest([] { return support::Time::LocalCivil({2026, 3, 15, 10, 0, 0, 0}); });
        if (!cfg::LoadPreferences()) {
            ASSERT_FALSE(cfg::SavePreferences(cfg::GetDefaultPreferences()));
        }
        Clear();
    }

    void TearDown() override {
        Clear();
        support::SetClockForTest(nullptr);
    }

    static void Clear() {
        metier::CurrentClient.reset();
        metier::ClientsEnAttente.clear();
        metier::GetSession().SetCurrentPdv(nullptr);
        metier::GetSession().SetCurrentUser(nullptr);
        metier::GetSession().SetToken("");
    }

    // The store installed for the test; a fixture may give a store of its own.
    virtual std::shared_ptr<testsupport::MemoryStore> NewStore() {
        return std::make_shared<testsupport::MemoryStore>();
    }

    // Local midnight of a day of March 2026 (the test's today is the 15th).
    static support::Time Mars(unsigned day) { return support::Time::LocalCivil({2026, 3, day, 0, 0, 0, 0}); }

    std::shared_ptr<testsupport::MemoryStore> store;
};

}  // namespace metier_test
