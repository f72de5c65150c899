#include <fcntl.h>
#include <gflags/gflags.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/beep/audio.h"
#include "core/beep/beep.h"
#include "support/log.h"
#include "testsupport/log_capture.h"
#include "testsupport/temp_dir.h"

DECLARE_int32(samplerate);
DECLARE_int32(channelcount);
DECLARE_string(format);

namespace {

using beep::SampleFormat;
using std::chrono::milliseconds;

std::optional<testsupport::LogCapture> gLog;

std::vector<std::string> logLines() {
    return gLog->Raw();
}

// Waits (a bounded time) for the log to hold n lines.
std::vector<std::string> waitLog(size_t n) {
    for (int i = 0; i < 500 && logLines().size() < n; ++i) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    return logLines();
}

// Every test starts and ends without an audio context, on the dummy driver
// unless it asks for the disk one.
class ToneTest : public ::testing::Test {
protected:
    void SetUp() override {
        beep::audio::CloseForTest();
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        gLog.emplace();
    }
    void TearDown() override {
        EXPECT_TRUE(beep::WaitTonesForTest(milliseconds(5000)));
        EXPECT_TRUE(beep::audio::WaitIdleForTest(milliseconds(5000)));
        beep::audio::CloseForTest();
        gLog.reset();
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
    }

    // Sends the device's output to a file.
    std::string UseDiskDriver() {
        const std::string file = (tmp_ / "device.raw").string();
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        return file;
    }

    // Everything the device played, once it is closed.
    static std::vector<uint8_t> DeviceBytes(const std::string& file) {
        EXPECT_TRUE(beep::audio::WaitIdleForTest(milliseconds(5000)));
        // A few more buffers of silence, then close so the file is complete.
        std::this_thread::sleep_for(milliseconds(50));
        beep::audio::CloseForTest();
        std::ifstream in(file, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
    }

    gflags::FlagSaver saver_;
    testsupport::TempDir tmp_;
};

TEST(OptionsTest, RegisteredWithTheirDefaultsAndUsage) {
    struct Case {
        const char* name;
        const char* def;
        const char* usage;
    };
    const Case cases[] = {
        {"samplerate", "48000", "sample rate"},
        {"channelcount", "2", "number of channel"},
        {"format", "f32le", "source format (u8, s16le, or f32le)"},
    };
    for (const auto& tc : cases) {
        gflags::CommandLineFlagInfo info;
        ASSERT_TRUE(gflags::GetCommandLineFlagInfo(tc.name, &info)) << tc.name;
        EXPECT_EQ(info.default_value, tc.def);
        EXPECT_EQ(info.description, tc.usage);
    }
}

TEST(OptionsTest, OneDashWorks) {
    gflags::FlagSaver saver;
    std::vector<std::string> args = {"caisse", "-samplerate", "44100", "-channelcount=1", "-format", "u8"};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    int argc = static_cast<int>(argv.size());
    char** p = argv.data();
    gflags::ParseCommandLineFlags(&argc, &p, true);
    EXPECT_EQ(FLAGS_samplerate, 44100);
    EXPECT_EQ(FLAGS_channelcount, 1);
    EXPECT_EQ(FLAGS_format, "u8");
    EXPECT_EQ(argc, 1);
}

TEST_F(ToneTest, UnknownFormatFailsTheSetUpAndTheNextToneTriesAgain) {
    FLAGS_format = "s24le";
    auto err = beep::makeBeep(beep::errorNotes, 0.5);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message(), "unexpected format, must be u8, s16le, or f32le but got : s24le");

    FLAGS_format = "s16le";
    EXPECT_FALSE(beep::makeBeep({{440, milliseconds(10), milliseconds(0), beep::WaveType::Sine}}, 0.5));
    EXPECT_EQ(beep::audio::Format(), SampleFormat::S16LE);
}

TEST_F(ToneTest, SettingsThatWouldDivideByZeroFailTheSetUp) {
    for (auto [rate, channels] : {std::pair{0, 2}, std::pair{-44100, 2}, std::pair{48000, 0}, std::pair{48000, -1}}) {
        SCOPED_TRACE(testing::Message() << rate << " " << channels);
        FLAGS_samplerate = rate;
        FLAGS_channelcount = channels;
        auto err = beep::makeBeep(beep::tensionNotes, 0.5);
        EXPECT_TRUE(err);
    }
}

TEST_F(ToneTest, PlayLogsItsFailure) {
    FLAGS_format = "mp3";
    beep::Play(0.5);
    const auto lines = waitLog(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(" beep error: unexpected format, must be u8, s16le, or f32le but got : mp3\n"))
        << lines[0];
}

TEST_F(ToneTest, PlayTensionStopsAfterAFailedPattern) {
    FLAGS_format = "mp3";
    beep::PlayTension(0.5);
    auto lines = waitLog(1);
    ASSERT_GE(lines.size(), 1u);
    EXPECT_TRUE(
        lines[0].ends_with(" beep tension error: unexpected format, must be u8, s16le, or f32le but got : mp3\n"))
        << lines[0];
    // The second pattern would have failed the same way 60 ms later.
    ASSERT_TRUE(beep::WaitTonesForTest(milliseconds(5000)));
    EXPECT_EQ(logLines().size(), 1u);
}

// Everything written to the standard error while it lives.
class StderrCapture {
public:
    explicit StderrCapture(const std::string& file) : file_(file) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture() { Restore(); }
    std::string Restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
        std::ifstream in(file_);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

private:
    std::string file_;
    int saved_ = -1;
};

// A machine without sound: the first tone says why in one log line, the next
// ones are silent, and the audio library's own diagnostics stay out of the
// standard error.
TEST_F(ToneTest, WithoutAudioOutputOnlyTheFirstToneLogs) {
    struct Case {
        const char* name;
        const char* driver;
        const char* alsaConfig;  // an ALSA configuration whose default device does not exist
    };
    const Case cases[] = {
        {"a driver SDL does not have", "nosuch", nullptr},
        {"ALSA with no such device", "alsa", "pcm.!default \"nowhere\"\n"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        beep::audio::CloseForTest();
        gLog->Clear();
        ::setenv("SDL_AUDIODRIVER", tc.driver, 1);
        if (tc.alsaConfig != nullptr) {
            const std::string conf = (tmp_ / "asound.conf").string();
            std::ofstream(conf) << tc.alsaConfig;
            ::setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
        }
        StderrCapture err((tmp_ / "stderr.txt").string());
        for (int i = 0; i < 3; ++i) {
            if (i == 1) {
                beep::PlayTension(0.5);
            } else {
                beep::Play(0.5);
            }
            ASSERT_TRUE(beep::WaitTonesForTest(milliseconds(5000)));
        }
        const std::string written = err.Restore();
        ::unsetenv("ALSA_CONFIG_PATH");
        const auto lines = logLines();
        ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
        EXPECT_NE(lines[0].find(" beep error: cannot "), std::string::npos) << lines[0];
        EXPECT_EQ(written.find("ALSA lib"), std::string::npos) << written;
    }
}

TEST_F(ToneTest, BothTonesSoundTogether) {
    const std::string file = UseDiskDriver();
    FLAGS_format = "s16le";
    FLAGS_channelcount = 1;
    beep::Play(0.5);
    beep::PlayTension(0.5);
    ASSERT_TRUE(beep::WaitTonesForTest(milliseconds(5000)));
    EXPECT_TRUE(logLines().empty());
    const auto stream = DeviceBytes(file);
    // Far more than silence reached the device: at least the tension tone's
    // two patterns (2 x 225 ms) at 2 bytes a sample.
    size_t sounding = 0;
    for (size_t i = 0; i + 1 < stream.size(); i += 2) {
        sounding += (stream[i] | stream[i + 1]) != 0 ? 2 : 0;
    }
    EXPECT_GT(sounding, 48000u * 2 * 4 / 10);
}

// The device's stream must be silence plus each wave, unchanged, from some
// offset on (summed where two overlap). Offsets are found from the stream
// itself, so the test does not depend on timing.
std::string streamHoldsWaves(const std::vector<uint8_t>& stream, SampleFormat f, int channels,
                             const std::vector<std::vector<uint8_t>>& waves) {
    const size_t frame = static_cast<size_t>(beep::formatByteLength(f) * channels);
    const uint8_t silence = f == SampleFormat::U8 ? 0x80 : 0;
    std::vector<uint8_t> model(stream.size(), silence);
    const std::vector<uint8_t> silentFrame(frame, silence);
    size_t from = 0;
    for (const auto& w : waves) {
        // First frame where the stream leaves the model so far.
        size_t at = from;
        while (at + frame <= stream.size() && std::memcmp(stream.data() + at, model.data() + at, frame) == 0) {
            at += frame;
        }
        // Silent leading frames of the wave (a sine starts at 0) start before.
        size_t lead = 0;
        while (lead + frame <= w.size() && std::memcmp(w.data() + lead, silentFrame.data(), frame) == 0) {
            lead += frame;
        }
        if (at < lead || at - lead + w.size() > stream.size()) {
            return "a wave did not reach the device whole";
        }
        const size_t offset = at - lead;
        beep::audio::MixInto(std::span<uint8_t>(model.data() + offset, w.size()), w, f);
        from = offset;
    }
    if (stream != model) {
        return "the device's bytes differ from the generated waves";
    }
    return "";
}

std::vector<uint8_t> generate(const beep::son& n, int channels, SampleFormat f, double vol) {
    auto w = beep::generator(n.waveType).NewWave(n.freq, n.duration, channels, f, vol);
    EXPECT_TRUE(w);
    std::vector<uint8_t> out;
    std::vector<uint8_t> buf(4096);
    for (;;) {
        const auto r = (*w)->Read(buf);
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(r.n));
        if (r.ended) {
            return out;
        }
    }
}

TEST_F(ToneTest, ErrorToneReachesTheDeviceAsGenerated) {
    struct Case {
        const char* format;
        SampleFormat f;
        int channels;
    };
    for (const Case& tc : {Case{"f32le", SampleFormat::F32LE, 2}, Case{"u8", SampleFormat::U8, 1}}) {
        SCOPED_TRACE(tc.format);
        const std::string file = UseDiskDriver();
        FLAGS_samplerate = 48000;
        FLAGS_channelcount = tc.channels;
        FLAGS_format = tc.format;
        ASSERT_FALSE(beep::makeBeep(beep::errorNotes, 0.7));
        const auto stream = DeviceBytes(file);
        std::vector<std::vector<uint8_t>> waves;
        for (const auto& n : beep::errorNotes) {
            waves.push_back(generate(n, tc.channels, tc.f, 0.7));
        }
        ASSERT_EQ(waves[0].size(), tc.channels == 2 ? 38400u : 4800u);
        // The second note starts 100 ms after the first; a loaded machine might
        // still start its player first.
        const std::string inOrder = streamHoldsWaves(stream, tc.f, tc.channels, waves);
        const std::string reversed = streamHoldsWaves(stream, tc.f, tc.channels, {waves[1], waves[0]});
        EXPECT_TRUE(inOrder.empty() || reversed.empty()) << inOrder;
    }
}

TEST_F(ToneTest, TonesSoundingTogetherAreMixed) {
    const std::string file = UseDiskDriver();
    FLAGS_samplerate = 48000;
    FLAGS_channelcount = 1;
    FLAGS_format = "s16le";
    const beep::son a{262, milliseconds(150), milliseconds(0), beep::WaveType::Triangle};
    const beep::son b{196, milliseconds(100), milliseconds(0), beep::WaveType::Square};
    std::thread other([&] { EXPECT_FALSE(beep::makeBeep({b}, 0.5)); });
    ASSERT_FALSE(beep::makeBeep({a}, 0.9));
    other.join();
    const auto stream = DeviceBytes(file);
    const auto wa = generate(a, 1, SampleFormat::S16LE, 0.9);
    const auto wb = generate(b, 1, SampleFormat::S16LE, 0.5);
    // Whichever started first, the stream is both waves added together.
    const std::string ab = streamHoldsWaves(stream, SampleFormat::S16LE, 1, {wa, wb});
    const std::string ba = streamHoldsWaves(stream, SampleFormat::S16LE, 1, {wb, wa});
    EXPECT_TRUE(ab.empty() || ba.empty()) << ab << " / " << ba;
}

}  // namespace
