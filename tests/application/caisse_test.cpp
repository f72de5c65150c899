/*
 * Tests the till's state machine in two ways: Handle is called directly, one event at a time on
 * the test's own thread, and Loop runs on a separate thread fed through an event channel.
 * RecordingGui takes the place of the windows and notes the calls, while LogCapture holds the
 * logged lines, so a test compares state, calls and log with what it expects. The Loop tests wait
 * for the login call before they send, so the start event has been handled by then. Two last tests
 * cover the printed forms of an event and the debug flag.
 */
#include "shell/application/caisse.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gflags/gflags.h>
#include <gtest/gtest.h>

#include "application/recording_gui.h"
#include "shell/application/debug_flag.h"
#include "support/gofmt.h"
#include "support/log.h"
#include "testsupport/log_capture.h"

namespace application {
namespace {

using testing::RecordingGui;

using testsupport::LogCapture;

// The event carries no payload, which the debug trace prints as nil.
Event Ev(std::string_view kind) {
    return Event{EventKind(kind), {}};
}

// A machine brought to `state` through the ordinary path of a sale.
Caisse MachineIn(std::string_view state, std::shared_ptr<Gui> gui, std::shared_ptr<EventChan> ec) {
    Caisse c = NewCaisse(std::move(gui), std::move(ec), false);
    std::vector<std::string_view> path;
    // The states lie on one chain, init, login, client, basket, encaisse, and each condition below
    // adds the event for one step to every state at or past it. For basket the path is start,
    // client, basket. A state not on the chain would stop at login and fail the check at the end.
    if (state != StateInit) {
        path.push_back(KindStart);
    }
    if (state == StateClient || state == StateBasket || state == StateEncaisse) {
        path.push_back(KindClient);
    }
    if (state == StateBasket || state == StateEncaisse) {
        path.push_back(KindBasket);
    }
    if (state == StateEncaisse) {
        path.push_back(KindEncaisse);
    }
    for (auto kind : path) {
        c.Handle(Ev(kind));
    }
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_EQ(c.state(), state);
    return c;
}

// One line of the transition table. A known kind that the state does not accept leaves the state
// alone and logs a refusal. A kind the machine does not know, such as "tickets", "Client" with a
// capital or " back" with a blank, gives neither a call nor a log line, so kinds must match
// exactly.
struct Row {
    std::string from;
    std::string kind;
    std::string to;
    std::string call;     // the Gui call made, or empty
    std::string refusal;  // the line logged, or empty
    bool goesOn = true;   // false: the machine has quit
};

// GoogleTest finds this by argument type and uses it in failure messages. The quotes keep an empty
// kind or a leading blank visible.
void PrintTo(const Row& r, std::ostream* os) {
    *os << "[" << r.from << " + \"" << r.kind << "\"]";
}

// The question asked on close once a sale is under way, in basket and encaisse; in client the
// question comes with an empty message.
constexpr const char* kLose = "Vous risquez de perdre votre vente.";

// Every event kind, and one kind the machine does not know, in every state.
const Row kTable[] = {
    {"init", "", "login", "Login", "", true},
    {"init", "back", "init", "", "event back unknown state init", true},
    {"init", "quit", "init", "Quit", "", false},
    {"init", "close", "init", "Quit", "", false},
    {"init", "basket", "init", "", "event basket unknown state init", true},
    {"init", "client", "init", "", "event client unknown state init", true},
    {"init", "toLogin", "init", "", "event toLogin unknown state init", true},
    {"init", "encaisse", "init", "", "event encaisse unknown state init", true},
    {"init", "tickets", "init", "", "", true},

    {"login", "", "login", "", "event  unknown state login", true},
    {"login", "back", "login", "Login", "", true},
    {"login", "quit", "login", "Quit", "", false},
    {"login", "close", "login", "Quit", "", false},
    {"login", "basket", "login", "", "event basket unknown state login", true},
    {"login", "client", "client", "Client", "", true},
    {"login", "toLogin", "login", "Login", "", true},
    {"login", "encaisse", "login", "", "event encaisse unknown state login", true},
    {"login", "Client", "login", "", "", true},

    {"client", "", "client", "", "event  unknown state client", true},
    {"client", "back", "client", "Client", "", true},
    {"client", "quit", "client", "Quit", "", false},
    {"client", "close", "client", "AskQuitConfirm()", "", true},
    {"client", "basket", "basket", "Basket(basket)", "", true},
    {"client", "client", "client", "", "event client unknown state client", true},
    {"client", "toLogin", "login", "Login", "", true},
    {"client", "encaisse", "client", "", "event encaisse unknown state client", true},
    {"client", "login", "client", "", "", true},

    {"basket", "", "basket", "", "event  unknown state basket", true},
    {"basket", "back", "basket", "Basket(basket)", "", true},
    {"basket", "quit", "basket", "Quit", "", false},
    {"basket", "close", "basket", std::string("AskQuitConfirm(") + kLose + ")", "", true},
    {"basket", "basket", "basket", "", "event basket unknown state basket", true},
    {"basket", "client", "client", "Client", "", true},
    {"basket", "toLogin", "login", "Login", "", true},
    {"basket", "encaisse", "encaisse", "Basket(encaisse)", "", true},
    {"basket", "init", "basket", "", "", true},

    {"encaisse", "", "encaisse", "", "event  unknown state encaisse", true},
    {"encaisse", "back", "encaisse", "Basket(encaisse)", "", true},
    {"encaisse", "quit", "encaisse", "Quit", "", false},
    {"encaisse", "close", "encaisse", std::string("AskQuitConfirm(") + kLose + ")", "", true},
    {"encaisse", "basket", "basket", "Basket(basket)", "", true},
    {"encaisse", "client", "client", "Client", "", true},
    {"encaisse", "toLogin", "login", "Login", "", true},
    {"encaisse", "encaisse", "encaisse", "", "event encaisse unknown state encaisse", true},
    {"encaisse", " back", "encaisse", "", "", true},
};

class Transition : public ::testing::TestWithParam<Row> {};

// Brings a fresh machine to the row's state, sends it the one event, then checks the result, the
// new state, the Gui call and the log in turn.
TEST_P(Transition, FollowsTheTable) {
    const Row& row = GetParam();
    auto gui = std::make_shared<RecordingGui>();
    auto ec = std::make_shared<EventChan>();
    LogCapture log;
    Caisse c = MachineIn(row.from, gui, ec);
    // Reaching the starting state already made Gui calls of its own, Login and Client for a row
    // that starts in client, so both records are emptied to leave only what this event causes.
    gui->Clear();
    log.Clear();
    // Watching starts only now that the machine has its final place in c, because the Gui keeps a
    // bare pointer to it. Handle runs on this same thread, so reading the state inside a Gui call
    // needs no lock.
    gui->Watch(&c);

    EXPECT_EQ(c.Handle(Ev(row.kind)), row.goesOn);

    EXPECT_EQ(c.state(), row.to);
    const auto calls = gui->Calls();
    if (row.call.empty()) {
        EXPECT_TRUE(calls.empty());
    } else {
        // Fatal on a wrong count, since the next lines index the first call.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].what, row.call);
        EXPECT_EQ(calls[0].stateAtCall, row.to) << "the new state is recorded before the Gui call";
    }
    if (row.refusal.empty()) {
        EXPECT_TRUE(log.Lines().empty()) << ::testing::PrintToString(log.Lines());
    } else {
        EXPECT_EQ(log.Lines(), std::vector<std::string>{row.refusal});
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKindInEveryState, Transition, ::testing::ValuesIn(kTable));

// Covers the three states where close asks first; in init and login the table has close quit at
// once.
TEST(Caisse, CloseAsksWithAnActionThatSendsQuit) {
    for (std::string_view state : {StateClient, StateBasket, StateEncaisse}) {
        auto gui = std::make_shared<RecordingGui>();
        auto ec = std::make_shared<EventChan>();
        Caisse c = MachineIn(state, gui, ec);
        ASSERT_TRUE(c.Handle(Ev(KindClose)));
        auto confirm = gui->Confirm();
        ASSERT_TRUE(confirm);
        // Send can wait until somebody receives, so the action runs on its own thread while this
        // one takes the event.
        std::thread answer(confirm);  // the window runs it on a yes
        auto got = ec->RecvFor(std::chrono::seconds(5));
        // Joined before the fatal check below: returning from the test with a thread still
        // joinable would terminate the whole program.
        answer.join();
        ASSERT_TRUE(got) << state;
        EXPECT_EQ(got->Kind, KindQuit);
        EXPECT_FALSE(got->Payload.has_value());
    }
}

TEST(Caisse, NewCaisseStartsInInit) {
    Caisse c = NewCaisse(std::make_shared<RecordingGui>(), std::make_shared<EventChan>(), true);
    EXPECT_EQ(c.state(), StateInit);
}

// Runs Loop on a thread of its own, as start-up runs it on the main thread.
class LoopRun {
public:
    LoopRun(std::shared_ptr<RecordingGui> gui, std::shared_ptr<EventChan> ec, bool debug)
        : gui_(gui), machine_(NewCaisse(gui, ec, debug)), thread_([this] { machine_.Loop(); }) {}
    // A test that stopped early still ends the Gui loop, so it fails instead of hanging.
    ~LoopRun() {
        // The Gui loop has to end before the join, or the join would wait on a Run that is still
        // blocked. After a normal quit this changes nothing.
        gui_->EndRun();
        Join();
    }
    // The thread holds this object's address, so a copy or a move would leave Loop working on the
    // old one.
    LoopRun(const LoopRun&) = delete;
    LoopRun& operator=(const LoopRun&) = delete;
    void Join() {
        // A test joins by itself and the destructor joins again; the check turns the second call
        // into a no-op.
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // Meant to be read after Join, when the loop's thread can no longer touch the machine.
    const Caisse& machine() const { return machine_; }

private:
    // The order of these members matters: they are built from top to bottom, and thread_ starts
    // Loop on machine_ at once, so it has to come last.
    std::shared_ptr<RecordingGui> gui_;
    Caisse machine_;
    std::thread thread_;
};

TEST(CaisseLoop, DrivesTheScreensFromItsOwnTaskUntilQuit) {
    auto gui = std::make_shared<RecordingGui>();
    auto ec = std::make_shared<EventChan>();
    LogCapture log;
    LoopRun run(gui, ec, false);
    ASSERT_TRUE(gui->WaitCalls(1));  // the start event showed the login screen

    for (auto kind : {KindClient, KindBasket, KindEncaisse, KindBack, KindClose}) {
        ASSERT_TRUE(ec->Send(Ev(kind)));
    }
    // The question stays open while the machine goes on taking events.
    ASSERT_TRUE(ec->Send(Ev(KindBasket)));
    // Seven calls are the login screen, one for each of the five events, and the basket event sent
    // after the question. Waiting for all of them makes sure the confirm action is stored and that
    // the machine went on past the open question.
    ASSERT_TRUE(gui->WaitCalls(7));
    auto confirm = gui->Confirm();
    ASSERT_TRUE(confirm);
    confirm();  // the cashier says yes: sends "quit"
    run.Join();

    const std::vector<std::string> want{"Login",
                                        "Client",
                                        "Basket(basket)",
                                        "Basket(encaisse)",
                                        "Basket(encaisse)",
                                        std::string("AskQuitConfirm(") + kLose + ")",
                                        "Basket(basket)",
                                        "Quit"};
    EXPECT_EQ(gui->What(), want);
    for (const auto& call : gui->Calls()) {
        // Run blocks the thread it is called on, so the events have to be handled on another one.
        EXPECT_NE(call.thread, gui->RunThread()) << call.what << " ran on the Run thread";
    }
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(run.machine().state(), StateInit) << "Loop works on a copy";
    // Checked first: on an open channel the send below would wait for ever.
    ASSERT_TRUE(ec->Closed()) << "a send after the end must not wait for ever";
    EXPECT_FALSE(ec->Send(Ev(KindClient)));
}

// Loop supplies the start event itself. The one sent by hand here therefore arrives in login and
// is refused; its kind is empty, which explains the two blanks in the expected log line.
TEST(CaisseLoop, StartEventIsTakenOnceAndCloseAtLoginQuitsAtOnce) {
    auto gui = std::make_shared<RecordingGui>();
    auto ec = std::make_shared<EventChan>();
    LogCapture log;
    LoopRun run(gui, ec, false);
    ASSERT_TRUE(gui->WaitCalls(1));
    ASSERT_TRUE(ec->Send(Ev(KindStart)));
    ASSERT_TRUE(ec->Send(Ev(KindClose)));
    run.Join();
    EXPECT_EQ(gui->What(), (std::vector<std::string>{"Login", "Quit"}));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"event  unknown state login"});
}

TEST(CaisseLoop, ReturnsWhenTheGuiLoopEndsWithoutQuit) {
    auto gui = std::make_shared<RecordingGui>();
    auto ec = std::make_shared<EventChan>();
    LoopRun run(gui, ec, false);
    ASSERT_TRUE(gui->WaitCalls(1));
    // No quit event is sent here, so the task that waits for the next event has to be woken by the
    // end of the Gui loop alone.
    gui->EndRun();
    run.Join();  // hangs if the task is left waiting
    EXPECT_EQ(gui->What(), std::vector<std::string>{"Login"});
    ASSERT_TRUE(ec->Closed());
    EXPECT_FALSE(ec->Send(Ev(KindClient)));
}

TEST(CaisseLoop, DebugTracesEveryEventAndEachNewStateLineOnce) {
    auto gui = std::make_shared<RecordingGui>();
    auto ec = std::make_shared<EventChan>();
    LogCapture log;
    LoopRun run(gui, ec, true);
    ASSERT_TRUE(gui->WaitCalls(1));
    // The repeated kinds check that the STATE line is not written again for the same state and
    // kind: the second "foo" leaves only its event line, and the second "client" its event line
    // and the refusal.
    for (auto kind : {"foo", "foo", "client", "client"}) {
        ASSERT_TRUE(ec->Send(Ev(kind)));
    }
    // Written as int64_t because a bare 42 would put an int in the payload.
    ASSERT_TRUE(ec->Send(Event{"basket", int64_t{42}}));
    ASSERT_TRUE(ec->Send(Ev(KindQuit)));
    run.Join();

    // For each event the trace has the waiting line with the state before it, the event itself,
    // and a STATE line with the state after it. Quit ends the trace right after its event line.
    const std::vector<std::string> want{
        "waiting for event in state init...",
        R"(event application.Event{Kind:"", Payload:<nil>})",
        R"(STATE: login EVENT: "")",
        "waiting for event in state login...",
        R"(event application.Event{Kind:"foo", Payload:<nil>})",
        R"(STATE: login EVENT: "foo")",
        "waiting for event in state login...",
        R"(event application.Event{Kind:"foo", Payload:<nil>})",
        "waiting for event in state login...",
        R"(event application.Event{Kind:"client", Payload:<nil>})",
        R"(STATE: client EVENT: "client")",
        "waiting for event in state client...",
        R"(event application.Event{Kind:"client", Payload:<nil>})",
        "event client unknown state client",
        "waiting for event in state client...",
        R"(event application.Event{Kind:"basket", Payload:42})",
        R"(STATE: basket EVENT: "basket")",
        "waiting for event in state basket...",
        R"(event application.Event{Kind:"quit", Payload:<nil>})",
    };
    EXPECT_EQ(log.Lines(), want);
}

TEST(Event, PrintsInPlainAndDeveloperForms) {
    struct Case {
        Event event;
        std::string plain;
        std::string developer;
    };
    // The plain form writes text as it is, so an empty kind leaves just a blank after the brace.
    // The developer form quotes text and escapes the quotes inside it.
    const Case cases[] = {
        {Event{"client", {}}, "{client <nil>}", R"(application.Event{Kind:"client", Payload:<nil>})"},
        {Event{"back", std::string("a \"b\"")}, R"({back a "b"})",
         R"(application.Event{Kind:"back", Payload:"a \"b\""})"},
        {Event{"", true}, "{ true}", R"(application.Event{Kind:"", Payload:true})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(support::Sprintf("%v", c.event), c.plain);
        EXPECT_EQ(support::Sprintf("%#v", c.event), c.developer);
    }
}

TEST(DebugFlag, IsRegisteredOffAndTakesOneDash) {
    gflags::CommandLineFlagInfo info;
    ASSERT_TRUE(gflags::GetCommandLineFlagInfo("debug", &info));
    EXPECT_EQ(info.description, "activate debug mode");
    EXPECT_EQ(info.default_value, "false");
    EXPECT_FALSE(FLAGS_debug);

    // Puts the flags back when the test ends, so that later tests in this process find debug off
    // again. The default is checked above, before parsing changes it.
    gflags::FlagSaver saver;
    std::string prog = "caisse";
    std::string opt = "-debug";
    // The parser takes and rearranges writable arguments, hence strings of our own instead of
    // literals. The closing null follows the form of a real argv and is not counted in argc.
    std::vector<char*> args{prog.data(), opt.data(), nullptr};
    int argc = 2;
    char** argv = args.data();
    gflags::ParseCommandLineNonHelpFlags(&argc, &argv, true);
    EXPECT_TRUE(FLAGS_debug);
}

}  // namespace
}  // namespace application
