/*
 * Verifies that an operation called on FakeStore ends the process with code 1 and a log line
 * naming that operation, so that a test relying on an unprepared store stops at once. Each call
 * runs in a child process through EXPECT_EXIT, which lets the parent go on to the next one. The
 * later tests check the same stop through GetStore before any Setup, and from a second thread.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/metier/fake_store.h"
#include "core/metier/state.h"

namespace {

using metier::FakeStore;

// Pairs an operation with the name expected in its exit message. The two are matched by hand, so a
// renamed operation needs both changed.
struct Op {
    const char* name;
    std::function<void(FakeStore&)> call;
};

// Every operation of the store, called with harmless arguments.
std::vector<Op> AllOperations() {
    // The results are cast to void because the call is expected to end the process before
    // returning one. The argument values play no part in the expected message.
    return {
        {"Authenticate", [](FakeStore& s) { (void)s.Authenticate("u", "p"); }},
        {"AuthenticateAPI", [](FakeStore& s) { (void)s.AuthenticateAPI("u", "p"); }},
        {"CheckConnect", [](FakeStore& s) { (void)s.CheckConnect(); }},
        {"CleanVentesEnCours", [](FakeStore& s) { (void)s.CleanVentesEnCours(1); }},
        {"CountVentes", [](FakeStore& s) { (void)s.CountVentes(1); }},
        {"CreateTempVente", [](FakeStore& s) { (void)s.CreateTempVente(metier::Client{}); }},
        {"CreateTempVenteD", [](FakeStore& s) { (void)s.CreateTempVenteD(metier::VenteD{}); }},
        {"DeleteVente", [](FakeStore& s) { (void)s.DeleteVente(1); }},
        {"DeleteVenteD", [](FakeStore& s) { (void)s.DeleteVenteD(1, 2); }},
        {"Exec", [](FakeStore& s) { (void)s.Exec("t"); }},
        {"GetAllVentes", [](FakeStore& s) { (void)s.GetAllVentes(1); }},
        {"GetCategories", [](FakeStore& s) { (void)s.GetCategories(); }},
        {"GetClient", [](FakeStore& s) { (void)s.GetClient(1, 1); }},
        {"GetClientTension", [](FakeStore& s) { (void)s.GetClientTension(1, "t"); }},
        {"GetLastVersion", [](FakeStore& s) { (void)s.GetLastVersion(); }},
        {"GetParentCategories", [](FakeStore& s) { (void)s.GetParentCategories(1); }},
        {"GetPdvByID", [](FakeStore& s) { (void)s.GetPdvByID(1); }},
        {"GetProduit", [](FakeStore& s) { (void)s.GetProduit(1, 1, "c"); }},
        {"GetProduitByCode", [](FakeStore& s) { (void)s.GetProduitByCode("c", 1); }},
        {"GetVentesD", [](FakeStore& s) { (void)s.GetVentesD(1); }},
        {"GetVentesEnCours", [](FakeStore& s) { (void)s.GetVentesEnCours(1); }},
        {"OpenTestDB", [](FakeStore& s) { (void)s.OpenTestDB("/tmp"); }},
        {"PostAPIVente", [](FakeStore& s) { (void)s.PostAPIVente({}, {}, "t"); }},
        {"PostDBFiles", [](FakeStore& s) { (void)s.PostDBFiles("/tmp", "t"); }},
        {"PostEmailTicket", [](FakeStore& s) { (void)s.PostEmailTicket(metier::Ticket{}, "t"); }},
        {"PostLocalVente", [](FakeStore& s) { (void)s.PostLocalVente({}, {}, 0); }},
        {"PutClientEmail", [](FakeStore& s) { (void)s.PutClientEmail(1, "a@b.fr", "t"); }},
        {"ResetDB", [](FakeStore& s) { (void)s.ResetDB("/tmp"); }},
        {"SetAPIURL", [](FakeStore& s) { s.SetAPIURL("x"); }},
        {"SynchronizeVente", [](FakeStore& s) { (void)s.SynchronizeVente("t"); }},
        {"UpdateClient", [](FakeStore& s) { (void)s.UpdateClient(1, 1, 0); }},
        {"UpdateEmailClient", [](FakeStore& s) { (void)s.UpdateEmailClient(1, "a@b.fr"); }},
        {"UpdateQuantiteVenteD", [](FakeStore& s) { (void)s.UpdateQuantiteVenteD(1, 1); }},
        {"UpdateRemiseVenteD", [](FakeStore& s) { (void)s.UpdateRemiseVenteD(std::nullopt, 5, 1); }},
        {"UpdateTempVenteD", [](FakeStore& s) { (void)s.UpdateTempVenteD(metier::VenteD{}); }},
    };
}

// GoogleTest runs suites whose names end in DeathTest ahead of the others, which keeps the forks
// away from threads that other tests start.
TEST(FakeStoreDeathTest, EveryOperationStopsWithItsName) {
    const auto ops = AllOperations();
    // Guards against an entry dropped from the table. It counts the table alone, so a new store
    // operation must be added there and the number raised with it.
    ASSERT_EQ(ops.size(), 35u);
    // The pattern may match anywhere in the child's error output. The leading space rejects a
    // longer name with the same ending, and the text after the name rejects a longer name with the
    // same beginning, such as CreateTempVenteD for CreateTempVente.
    for (const auto& op : ops) {
        FakeStore s;
        // The log line ends with the name and " unimplemented"; the name must be
        // whole ("Authenticate" is not "AuthenticateAPI").
        EXPECT_EXIT(op.call(s), ::testing::ExitedWithCode(1), std::string(" ") + op.name + " unimplemented\n")
            << op.name;
    }
}

TEST(FakeStoreDeathTest, StoreBeforeSetupStopsTheProcess) {
    // A fresh process: nothing has called Setup there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the test binary again for each statement, so a store installed
    // earlier in the parent is not inherited, as it would be with a plain fork.
    EXPECT_EXIT((void)metier::GetStore()->GetProduitByCode("123", 1), ::testing::ExitedWithCode(1),
                " GetProduitByCode unimplemented\n");
    EXPECT_EXIT((void)metier::GetStore()->PostLocalVente({}, {}, 7), ::testing::ExitedWithCode(1),
                " PostLocalVente unimplemented\n");
}

// The handler is registered inside the child, so the parent's own exit is unaffected. It would
// turn the exit code into 3, which makes a normal exit distinguishable from the expected 1. If the
// call returned instead, join would complete and the statement would end without exiting, which
// also fails the test.
TEST(FakeStoreDeathTest, AStopFromAnotherTaskRunsNoExitHandler) {
    // Exit handlers and static destructors may touch what other tasks still use:
    // were they to run, the process would end with code 3.
    EXPECT_EXIT(
        {
            std::atexit([] { std::_Exit(3); });
            FakeStore s;
            std::thread task([&s] { (void)s.GetCategories(); });
            task.join();
        },
        ::testing::ExitedWithCode(1), " GetCategories unimplemented\n");
}

}  // namespace
