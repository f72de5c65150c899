/*
 * Builds waves straight from beep::generator and compares their length, samples and end of stream
 * with values worked out by hand, without playing a tone. A wave passes through three helpers:
 * make builds it, readAll drains it to bytes and sampleAt decodes one sample of one channel. The
 * sample rate is not an argument of NewWave but the shared flag FLAGS_samplerate, so a test sets
 * it before building. The mixing test stands apart and feeds small byte buffers to MixInto.
 */
#include <gflags/gflags.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "core/beep/audio.h"
#include "core/beep/beep.h"
#include "core/beep/wave.h"

DECLARE_int32(samplerate);

namespace {

using beep::SampleFormat;
using std::chrono::milliseconds;

const char* formatName(SampleFormat f) {
    switch (f) {
        case SampleFormat::F32LE: return "f32le";
        case SampleFormat::U8: return "u8";
        case SampleFormat::S16LE: return "s16le";
    }
    return "?";
}

// A refused wave is recorded as a failure and comes back as null, so this helper suits only
// settings that must work. The error text is evaluated only when the check fails, which keeps
// error() from being called on a good result.
std::unique_ptr<beep::Wave> make(beep::WaveType t, double freq, std::chrono::nanoseconds d, int ch, SampleFormat f,
                                 double vol) {
    auto w = beep::generator(t).NewWave(freq, d, ch, f, vol);
    EXPECT_TRUE(w) << w.error().message();
    return w ? std::move(*w) : nullptr;
}

std::vector<uint8_t> readAll(beep::Wave& w, size_t chunk = 4096) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buf(chunk);
    for (;;) {
        const auto r = w.Read(buf);
        // Append before looking at ended: a read may deliver its last bytes and report the end in
        // the same call.
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(r.n));
        if (r.ended) {
            return out;
        }
    }
}

// Sample index p of channel c as a number.
double sampleAt(const std::vector<uint8_t>& s, SampleFormat f, int channels, size_t p, int c = 0) {
    const size_t bytes = static_cast<size_t>(beep::formatByteLength(f));
    // Samples are interleaved by channel. For stereo s16le, p = 3 and c = 1 give (3 × 2 + 1) × 2 =
    // byte 14.
    const size_t at = (p * static_cast<size_t>(channels) + static_cast<size_t>(c)) * bytes;
    switch (f) {
        case SampleFormat::F32LE: {
            float v = 0;
            std::memcpy(&v, s.data() + at, 4);
            return v;
        }
        case SampleFormat::U8: return s[at];
        // The low byte comes first, and the cast to int16_t brings the sign back: bytes 0x9A 0xD9
        // join to 55706, which becomes -9830.
        case SampleFormat::S16LE: return static_cast<int16_t>(s[at] | (s[at + 1] << 8));
    }
    return 0;
}

class WaveTest : public ::testing::Test {
protected:
    // Puts the flags back after each test, so a sample rate set in one does not leak into the
    // next.
    gflags::FlagSaver saver_;
};

TEST_F(WaveTest, LengthIsTruncatedThenRoundedDownToFourBytes) {
    struct Case {
        int rate;
        std::chrono::nanoseconds d;
        int ch;
        SampleFormat f;
        int64_t want;
    };
    // Bytes are rate × duration × channels × sample size. For 100 µs at 44100 Hz, 4.41 samples × 2
    // bytes = 8.82, cut to 8; the u8 case drops from 441 to 440, the multiple of 4 below.
    const Case cases[] = {
        {48000, milliseconds(100), 2, SampleFormat::F32LE, 38400},
        {48000, milliseconds(55), 2, SampleFormat::F32LE, 21120},
        {48000, milliseconds(75), 2, SampleFormat::F32LE, 28800},
        {44100, milliseconds(10), 1, SampleFormat::U8, 440},                 // 441 bytes
        {44100, std::chrono::microseconds(100), 1, SampleFormat::S16LE, 8},  // 8.82 bytes
        {8000, std::chrono::nanoseconds(1), 2, SampleFormat::F32LE, 0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(testing::Message() << tc.rate << " Hz " << tc.d.count() << " ns " << formatName(tc.f));
        FLAGS_samplerate = tc.rate;
        auto w = make(beep::WaveType::Sine, 374, tc.d, tc.ch, tc.f, 1);
        ASSERT_NE(w, nullptr);
        const auto& rec = dynamic_cast<beep::WaveBase&>(*w).record();
        EXPECT_EQ(rec.length, tc.want);
        EXPECT_EQ(rec.pos, 0);
        // The recorded length must also be what reading delivers; the 1 ns case has to end without
        // giving a byte.
        EXPECT_EQ(static_cast<int64_t>(readAll(*w).size()), tc.want);
    }
}

TEST_F(WaveTest, TonesHaveTheirNoteLengths) {
    FLAGS_samplerate = 48000;
    std::vector<int64_t> got;
    for (const auto* notes : {&beep::errorNotes, &beep::tensionNotes}) {
        for (const auto& n : *notes) {
            auto w = make(n.waveType, n.freq, n.duration, 2, SampleFormat::F32LE, 0.5);
            got.push_back(dynamic_cast<beep::WaveBase&>(*w).record().length);
        }
    }
    // One millisecond is 48 frames × 2 channels × 4 bytes = 384 bytes, so these are 100 and 200 ms
    // for the error notes, then 55, 55 and 75 ms for the tension notes. Changing a note's duration
    // or the order of the notes changes this list.
    EXPECT_EQ(got, (std::vector<int64_t>{38400, 76800, 21120, 21120, 28800}));
}

// With 8000 samples a second and 1000 Hz, a cycle is exactly 8 samples, so the
// values below are exact.
TEST_F(WaveTest, SampleValuesPerGeneratorAndFormat) {
    FLAGS_samplerate = 8000;
    struct Case {
        beep::WaveType t;
        SampleFormat f;
        double vol;
        std::vector<double> want;  // samples 0 to 7
    };
    // sampleAt widens a stored float to double and the comparison is exact, so expected values
    // must be rounded to float first; a plain double 0.3 would not match.
    const float f03 = 0.3f;
    // Sine and triangle peak at 0.3 of full scale, truncated: 0.3 × 127 = 38.1 gives 128 + 38 =
    // 166 in u8. The square uses full scale in the integer formats (128 ± 127 is 1 and 255) but
    // 0.3 in f32le.
    const Case cases[] = {
        {beep::WaveType::Sine, SampleFormat::U8, 1, {128, 154, 166, 154, 128, 102, 90, 102}},
        {beep::WaveType::Sine, SampleFormat::S16LE, 1, {0, 6950, 9830, 6950, 0, -6950, -9830, -6950}},
        {beep::WaveType::Sine, SampleFormat::F32LE, 0.5, {0, 0, static_cast<float>(0.3 * 0.5), 0, 0, 0, 0, 0}},
        {beep::WaveType::Triangle,
         SampleFormat::F32LE,
         1,
         {-f03, -static_cast<float>(0.3 * 0.5), 0, static_cast<float>(0.3 * 0.5), f03, static_cast<float>(0.3 * 0.5), 0,
          -static_cast<float>(0.3 * 0.5)}},
        // The triangle truncates before applying the volume: 38 × 0.9999 gives 37.
        {beep::WaveType::Triangle, SampleFormat::U8, 0.9999, {91, 110, 128, 146, 165, 146, 128, 110}},
        {beep::WaveType::Triangle, SampleFormat::S16LE, 1, {-9830, -4915, 0, 4915, 9830, 4915, 0, -4915}},
        // The square's cycle is half of 8 samples: an octave above 1000 Hz.
        {beep::WaveType::Square, SampleFormat::U8, 1, {1, 1, 255, 255, 1, 1, 255, 255}},
        {beep::WaveType::Square,
         SampleFormat::S16LE,
         0.5,
         {-16383, -16383, 16383, 16383, -16383, -16383, 16383, 16383}},
        {beep::WaveType::Square, SampleFormat::F32LE, 1, {-f03, -f03, f03, f03, -f03, -f03, f03, f03}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(tc.t) << " " << formatName(tc.f) << " " << tc.vol);
        auto w = make(tc.t, 1000, milliseconds(1), 1, tc.f, tc.vol);
        const auto s = readAll(*w);
        ASSERT_EQ(s.size(), 8u * static_cast<size_t>(beep::formatByteLength(tc.f)));
        for (size_t p = 0; p < 8; ++p) {
            // The zeros in that row of the table are placeholders, which this skip keeps out of
            // the comparison.
            if (tc.t == beep::WaveType::Sine && tc.f == SampleFormat::F32LE && p != 2) {
                continue;  // only the peak is exact
            }
            EXPECT_EQ(sampleAt(s, tc.f, 1, p), tc.want[p]) << "sample " << p;
        }
    }
}

TEST_F(WaveTest, VolumeZeroIsSilenceAndEveryChannelCarriesTheSample) {
    FLAGS_samplerate = 48000;
    for (auto t : {beep::WaveType::Sine, beep::WaveType::Square, beep::WaveType::Triangle}) {
        for (auto f : {SampleFormat::F32LE, SampleFormat::U8, SampleFormat::S16LE}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(t) << " " << formatName(f));
            const double silence = f == SampleFormat::U8 ? 128 : 0;
            auto quiet = readAll(*make(t, 262, milliseconds(20), 2, f, 0));
            auto loud = readAll(*make(t, 262, milliseconds(20), 3, f, 0.8));
            // Frames are counted on the two-channel stream and also index the three-channel one,
            // which works because both last 20 ms, or 960 frames. The lower bound below keeps the
            // loop from passing on an empty stream.
            const size_t frames = quiet.size() / (2 * static_cast<size_t>(beep::formatByteLength(f)));
            ASSERT_GT(frames, 900u);
            bool sounded = false;
            for (size_t p = 0; p < frames; ++p) {
                ASSERT_EQ(sampleAt(quiet, f, 2, p, 0), silence);
                ASSERT_EQ(sampleAt(quiet, f, 2, p, 1), silence);
                const double v = sampleAt(loud, f, 3, p, 0);
                ASSERT_EQ(sampleAt(loud, f, 3, p, 1), v);
                ASSERT_EQ(sampleAt(loud, f, 3, p, 2), v);
                // Equal channels would also hold for a silent wave, so at least one sample must
                // differ from silence.
                sounded = sounded || v != silence;
            }
            EXPECT_TRUE(sounded);
        }
    }
}

// Reads of any size give the same stream as one large read; a size that is
// not a multiple of 4 is answered exactly, the surplus coming first next time.
TEST_F(WaveTest, ReadsOfAnySizeGiveOneStream) {
    FLAGS_samplerate = 48000;
    const size_t sizes[] = {6, 1, 7, 13, 4, 3, 2, 9, 8, 15, 1000, 5};
    for (auto f : {SampleFormat::F32LE, SampleFormat::U8, SampleFormat::S16LE}) {
        for (int ch : {1, 2}) {
            SCOPED_TRACE(testing::Message() << formatName(f) << " x" << ch);
            const auto whole = readAll(*make(beep::WaveType::Triangle, 374, milliseconds(7), ch, f, 0.9));
            auto w = make(beep::WaveType::Triangle, 374, milliseconds(7), ch, f, 0.9);
            std::vector<uint8_t> got;
            // Bytes the wave still holds from its last group of 4. A read of 6 leaves 2; the next,
            // of size 1, gets 1, and the one of size 7 gets only the last 1, not 7. The following
            // read of 13 is then answered in full and leaves 3.
            size_t surplus = 0;
            for (size_t i = 0;; ++i) {
                std::vector<uint8_t> buf(sizes[i % std::size(sizes)]);
                const auto r = w->Read(buf);
                const size_t left = whole.size() - got.size();
                if (surplus > 0) {
                    ASSERT_EQ(r.n, std::min(surplus, buf.size()));
                    surplus -= r.n;
                } else {
                    ASSERT_EQ(r.n, std::min(buf.size(), left));
                    if (r.n % 4 != 0 && !r.ended) {
                        surplus = 4 - r.n % 4;
                    }
                }
                got.insert(got.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(r.n));
                if (r.ended) {
                    break;
                }
            }
            EXPECT_EQ(got, whole);
            std::vector<uint8_t> buf(16);
            // Reading past the end stays harmless: no bytes, and the end reported again.
            const auto after = w->Read(buf);
            EXPECT_EQ(after.n, 0u);
            EXPECT_TRUE(after.ended);
        }
    }
}

TEST_F(WaveTest, SettingsThatWouldDivideByZeroAreRefused) {
    FLAGS_samplerate = 48000;
    struct Case {
        const char* name;
        int rate;
        beep::WaveType t;
        double freq;
        int ch;
    };
    // NaN compares false with every number, so a plain "freq <= 0" test would let it through. At
    // 8000 Hz a 5000 Hz cycle is 1.6 samples and its half 0.8, which truncates to a divisor of 0;
    // for 1e-300 the half cycle is too large for a 64-bit index.
    const Case cases[] = {
        {"frequency 0", 48000, beep::WaveType::Sine, 0, 2},
        {"negative frequency", 48000, beep::WaveType::Triangle, -5, 2},
        {"frequency NaN", 48000, beep::WaveType::Square, std::numeric_limits<double>::quiet_NaN(), 2},
        {"no channel", 48000, beep::WaveType::Sine, 374, 0},
        {"sample rate 0", 0, beep::WaveType::Triangle, 374, 2},
        {"negative sample rate", -8000, beep::WaveType::Sine, 374, 2},
        {"half a square cycle under one sample", 8000, beep::WaveType::Square, 5000, 2},
        {"half a square cycle beyond any sample index", 48000, beep::WaveType::Square, 1e-300, 2},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        FLAGS_samplerate = tc.rate;
        // Calls NewWave directly, since make would count the expected refusal as a failure.
        auto w = beep::generator(tc.t).NewWave(tc.freq, milliseconds(100), tc.ch, SampleFormat::F32LE, 1);
        EXPECT_FALSE(w);
    }
    // The limit itself is accepted: 8000 / 4000 is 2 samples, and half of that is exactly 1.
    FLAGS_samplerate = 8000;
    EXPECT_TRUE(beep::generator(beep::WaveType::Square).NewWave(4000, milliseconds(1), 1, SampleFormat::U8, 1));
}

TEST(MixTest, SumsAndClipsPerFormat) {
    auto f32 = [](std::initializer_list<float> v) {
        std::vector<uint8_t> out(v.size() * 4);
        std::memcpy(out.data(), std::data(v), out.size());
        return out;
    };
    auto s16 = [](std::initializer_list<int16_t> v) {
        std::vector<uint8_t> out;
        for (int16_t x : v) {
            out.push_back(static_cast<uint8_t>(x));
            // Going through uint16_t makes the shift work on the plain bit pattern: -5 is 0xFFFB,
            // stored as FB then FF.
            out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(x) >> 8));
        }
        return out;
    };
    struct Case {
        SampleFormat f;
        std::vector<uint8_t> a, b, want;
    };
    // u8 samples are centred on 128, so one centre is taken off the sum: 200 + 100 - 128 = 172,
    // while 250 + 250 - 128 = 372 clips to 255 and 10 + 10 - 128 clips to 0. The floats are
    // multiples of a quarter, whose sums are exact, because the results are compared byte for
    // byte.
    const Case cases[] = {
        {SampleFormat::U8, {128, 200, 100, 250, 10}, {150, 100, 100, 250, 10}, {150, 172, 72, 255, 0}},
        {SampleFormat::S16LE, s16({0, 1000, 30000, -30000}), s16({-5, -3000, 30000, -30000}),
         s16({-5, -2000, 32767, -32768})},
        {SampleFormat::F32LE, f32({0.25f, 0.75f, -0.75f}), f32({0.5f, 0.5f, -0.5f}), f32({0.75f, 1.0f, -1.0f})},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(formatName(tc.f));
        auto dst = tc.a;
        beep::audio::MixInto(dst, tc.b, tc.f);
        EXPECT_EQ(dst, tc.want);
    }
}

}  // namespace
