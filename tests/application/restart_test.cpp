/*
 * Checks what a restart passes on, using real processes: a runner calls RestartCaisse, and copies
 * of a recorder program write down how they were started. Install lays out the folders, the link
 * and the environment for one run, and ReadRecord waits for the recorder's file. The tests then
 * compare that record, or the runner's error line and exit code when the restart must fail.
 */
#include "shell/application/restart.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace application {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The recorder's lines, or nothing when it wrote none within the time-out.
std::optional<std::vector<std::string>> ReadRecord(const fs::path& file, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Existence is enough to start reading, because the recorder renames the finished file into
    // place.
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(20ms);
    }
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

void WriteFile(const fs::path& p, const std::string& text, fs::perms perms) {
    // The unnamed stream closes at the end of this statement, so the text is on file before the
    // permissions change.
    std::ofstream(p) << text;
    fs::permissions(p, perms);
}

// A till installed in bin/, reached through a link in link/, run from work/.
struct Install {
    // Declared first because the paths below are built from it.
    testsupport::TempDir tmp;
    fs::path bin = tmp / "bin";
    fs::path work = tmp / "work";
    // The link lies outside bin/, so the folder of the real program is known only once the link is
    // resolved.
    fs::path link = tmp / "link" / "caisse";
    fs::path record = tmp / "record.txt";
    Install() {
        fs::create_directories(bin);
        fs::create_directories(work);
        fs::create_directories(link.parent_path());
    }
    // The copy keeps the permissions of the recorder and so can be executed.
    void Program(const std::string& name) { fs::copy_file(RESTART_RECORDER, bin / name); }
    void NotAProgram(const std::string& name) {
        // Without any execute permission, starting this file fails with "permission denied".
        WriteFile(bin / name, "not a program\n", fs::perms::owner_read | fs::perms::owner_write);
    }
    testsupport::Process Restart(const fs::path& exe, const std::vector<std::string>& args) {
        testsupport::Process::Options opt;
        // The runner reads the first variable; the second is meant for the recorder, which gets it
        // only if the restart passes the environment on.
        opt.env = {{"CAISSE_RESTART_EXE", exe.string()}, {"CAISSE_RESTART_RECORD", record.string()}};
        opt.cwd = work;
        return testsupport::Process(RESTART_RUNNER, args, opt);
    }
};

struct Started {
    std::string name;
    std::vector<std::string> programs;     // copies of the recorder in bin/
    std::vector<std::string> notPrograms;  // plain files in bin/
    std::string linkTo;                    // the file of bin/ the running executable is
    std::string expected;                  // the file of bin/ that must be started
};

void PrintTo(const Started& s, std::ostream* os) {
    *os << s.name;
}

class RestartStarts : public ::testing::TestWithParam<Started> {};

TEST_P(RestartStarts, TheProgramWithSameArgumentsFolderAndNoStreams) {
    const Started& c = GetParam();
    Install in;
    for (const auto& p : c.programs) {
        in.Program(p);
    }
    for (const auto& p : c.notPrograms) {
        in.NotAProgram(p);
    }
    fs::create_symlink(in.bin / c.linkTo, in.link);

    // A blank inside an argument, an empty argument and a non-ASCII one would show any splitting,
    // dropping or re-encoding on the way.
    const std::vector<std::string> args{"-debug", "deux mots", "", "é"};
    testsupport::Process runner = in.Restart(in.link, args);
    // The runner exits with 3 whenever RestartCaisse returns, so 0 means that it did not.
    EXPECT_EQ(runner.Wait(10s), 0);
    EXPECT_EQ(runner.ReadLine(1s), std::nullopt) << "the restart reported a failure";

    auto record = ReadRecord(in.record, 10s);
    ASSERT_TRUE(record) << "the restarted program did not run";
    // The canonical path is expected, since the temporary folder may itself be reached through a
    // link.
    std::vector<std::string> want{"argv0=" + (fs::canonical(in.bin) / c.expected).string()};
    for (const auto& a : args) {
        want.push_back("arg=" + a);
    }
    want.push_back("cwd=" + fs::canonical(in.work).string());
    // The runner opened an extra descriptor, blocked SIGTERM and ignored SIGINT before the
    // restart; none of that may show up here.
    want.insert(want.end(),
                {"fd0=/dev/null", "fd1=/dev/null", "fd2=/dev/null", "fds=0,1,2", "sigterm=open", "sigint=default"});
    EXPECT_EQ(*record, want);
}

// In the second case the running executable is a plain file that cannot be started, so the record
// can only come from the program beside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestartStarts,
    ::testing::Values(Started{"ItselfWhenNothingBesideIt", {"caisse-bin"}, {}, "caisse-bin", "caisse-bin"},
                      Started{
                          "TheProgramBesideIt", {"Quembrasol.exe"}, {"caisse-bin"}, "caisse-bin", "Quembrasol.exe"}),
    [](const auto& p) { return p.param.name; });

TEST(Restart, FailuresAreReturnedAndTheProcessGoesOn) {
    struct Case {
        std::string name;
        bool linkToMissing;  // else to a file that is not a program
        std::string prefix;
        std::string suffix;
    };
    // The first case fails while the link is resolved, the second only when the resolved file is
    // executed. The text between prefix and suffix holds a temporary path and is not compared.
    const Case cases[] = {
        {"missing executable", true, "ERR realpath ", ": no such file or directory"},
        {"not a program", false, "ERR fork/exec ", "caisse-bin: permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Install in;
        if (c.linkToMissing) {
            fs::create_symlink(in.bin / "gone", in.link);
        } else {
            in.NotAProgram("caisse-bin");
            fs::create_symlink(in.bin / "caisse-bin", in.link);
        }
        testsupport::Process runner = in.Restart(in.link, {"x"});
        auto line = runner.ReadLine(10s);
        ASSERT_TRUE(line);
        EXPECT_TRUE(line->starts_with(c.prefix)) << *line;
        EXPECT_TRUE(line->ends_with(c.suffix)) << *line;
        // Exit code 3 is the runner's own, which shows that RestartCaisse returned to its caller.
        EXPECT_EQ(runner.Wait(10s), 3);
        EXPECT_FALSE(fs::exists(in.record));
    }
}

}  // namespace
}  // namespace application
