/*
 * Produces tones as byte streams computed on demand from a sample index. NewWave makes a fresh
 * object whose init checks the parameters and fixes the length in bytes. Each Read first hands out
 * bytes left from the previous call, then has generate build frames, for which the wave's encode
 * supplies one sample that is copied to every channel. Reading changes the record without a lock,
 * so a wave needs a single reader at a time.
 */
#include "core/beep/wave.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/beep/options.h"
#include "support/gofmt.h"

namespace beep {

namespace {

// Shifts put the lowest byte first whatever the host's order: 1.0 has the bits 0x3F800000 and is
// written as 00 00 80 3F.
void putF32(uint8_t* out, float v) {
    const auto bits = std::bit_cast<uint32_t>(v);
    out[0] = static_cast<uint8_t>(bits);
    out[1] = static_cast<uint8_t>(bits >> 8);
    out[2] = static_cast<uint8_t>(bits >> 16);
    out[3] = static_cast<uint8_t>(bits >> 24);
}

// Truncation toward zero, then the sum taken modulo 256.
void putU8(uint8_t* out, double v) {
    *out = static_cast<uint8_t>(static_cast<int64_t>(v) + 128);
}

// Truncates toward zero, then keeps the low 16 bits: -1.5 becomes -1, written as FF FF.
void putS16(uint8_t* out, double v) {
    const auto s = static_cast<uint16_t>(static_cast<int16_t>(static_cast<int64_t>(v)));
    out[0] = static_cast<uint8_t>(s);
    out[1] = static_cast<uint8_t>(s >> 8);
}

}  // namespace

int formatByteLength(SampleFormat f) {
    switch (f) {
        case SampleFormat::F32LE: return 4;
        case SampleFormat::U8: return 1;
        case SampleFormat::S16LE: return 2;
    }
    return 0;
}

support::Error WaveBase::init(double freq, std::chrono::nanoseconds duration, int channelCount, SampleFormat format,
                              double volume) {
    const int rate = options::sampleRate();
    if (rate <= 0) {
        return support::Errorf("%s : %d", "unexpected samplerate, must be above 0 but got", rate);
    }
    if (channelCount <= 0) {
        return support::Errorf("%s : %d", "unexpected channelcount, must be above 0 but got", channelCount);
    }
    // The frequency divides the sample rate in cycle(), so zero, NaN and infinities are turned
    // away here.
    if (!std::isfinite(freq) || freq <= 0) {
        return support::Errorf("%s : %v", "unexpected wave frequency, must be above 0 but got", freq);
    }
    r_ = WaveRecord{};
    r_.freq = freq;
    r_.channelCount = channelCount;
    r_.format = format;
    // std::clamp would pass NaN through, and converting that to an integer sample is undefined;
    // such a volume becomes silence.
    r_.volume = std::isnan(volume) ? 0 : std::clamp(volume, 0.0, 1.0);
    r_.sampleRate = rate;

    // ns * rate * bytes * channels / 1e9, truncated, then down to a multiple of 4.
    int64_t bytes = 0;
    // A negative duration counts as zero, which makes an empty wave that ends at its first Read.
    const int64_t ns = std::max<int64_t>(0, duration.count());
    // For 100 ms at 48000 Hz in two f32le channels: 100,000,000 * 48000 * 8 / 1e9 = 38400 bytes.
    // Dividing last keeps the precision but makes the product large, hence the overflow checks.
    if (__builtin_mul_overflow(ns, static_cast<int64_t>(rate), &bytes) ||
        __builtin_mul_overflow(bytes, static_cast<int64_t>(formatByteLength(format)) * channelCount, &bytes)) {
        return support::Errorf("%s : %v", "wave too long", duration.count());
    }
    r_.length = bytes / 1'000'000'000;
    // Read rounds odd requests up to 4 bytes; with the length also a multiple of 4, the position
    // lands exactly on the end and cannot step over it.
    r_.length -= r_.length % 4;
    return {};
}

// The start may fall inside a frame: with 8-byte frames, byte 10 is frame 1 with 2 bytes to skip.
// Only the first frame is entered part way.
void WaveBase::generate(int64_t start, std::span<uint8_t> out) const {
    const int sampleBytes = formatByteLength(r_.format);
    const int64_t frameBytes = static_cast<int64_t>(sampleBytes) * r_.channelCount;
    std::vector<uint8_t> frame(static_cast<size_t>(frameBytes));
    int64_t p = start / frameBytes;
    size_t skip = static_cast<size_t>(start % frameBytes);
    size_t done = 0;
    while (done < out.size()) {
        encode(p, frame.data());
        for (int c = 1; c < r_.channelCount; ++c) {
            std::memcpy(frame.data() + static_cast<size_t>(c * sampleBytes), frame.data(),
                        static_cast<size_t>(sampleBytes));
        }
        const size_t take = std::min(frame.size() - skip, out.size() - done);
        std::memcpy(out.data() + done, frame.data() + skip, take);
        done += take;
        skip = 0;
        ++p;
    }
}

ReadResult WaveBase::Read(std::span<uint8_t> buf) {
    // Leftover bytes go out alone, even if the buffer has room for more, and never report the end;
    // the next call does that.
    if (!r_.remaining.empty()) {
        const size_t n = std::min(buf.size(), r_.remaining.size());
        std::memcpy(buf.data(), r_.remaining.data(), n);
        r_.remaining.erase(r_.remaining.begin(), r_.remaining.begin() + static_cast<std::ptrdiff_t>(n));
        return {n, false};
    }
    if (r_.pos == r_.length) {
        return {0, true};
    }
    size_t m = buf.size();
    bool ended = false;
    // The end is flagged here only when the buffer is larger than what is left. An exact fit
    // returns its bytes unflagged, and the following call returns 0 bytes with the end set.
    if (r_.pos + static_cast<int64_t>(m) > r_.length) {
        m = static_cast<size_t>(r_.length - r_.pos);
        ended = true;
    }
    if (m % 4 != 0) {
        // A request for 10 bytes generates 12: 10 go to the caller, 2 wait in remaining, and the
        // position moves by 12, so it stays a multiple of 4.
        std::vector<uint8_t> scratch(m + 4 - m % 4);
        generate(r_.pos, scratch);
        r_.pos += static_cast<int64_t>(scratch.size());
        std::memcpy(buf.data(), scratch.data(), m);
        r_.remaining.assign(scratch.begin() + static_cast<std::ptrdiff_t>(m), scratch.end());
    } else {
        generate(r_.pos, buf.first(m));
        r_.pos += static_cast<int64_t>(m);
    }
    return {m, ended};
}

// Sine: sin(2π p / L), scaled by 0.3 and the volume.
void SineWave::encode(int64_t p, uint8_t* out) const {
    // The cycle need not be whole: 374 Hz at 48000 Hz is about 128.3 samples. Computing from the
    // index avoids a build-up of rounding error.
    const double v = std::sin(2 * std::numbers::pi * static_cast<double>(p) / cycle());
    const double V = record().volume;
    switch (record().format) {
        case SampleFormat::F32LE: putF32(out, static_cast<float>(0.3 * v * V)); break;
        case SampleFormat::U8: putU8(out, 127 * 0.3 * v * V); break;
        case SampleFormat::S16LE: putS16(out, 32767 * 0.3 * v * V); break;
    }
}

// Triangle: -1 at p = 0, rising to +1 at half a cycle.
void TriangleWave::encode(int64_t p, uint8_t* out) const {
    const double x = static_cast<double>(p) / cycle();
    // The inner difference is the signed distance, in cycles, to the nearest whole cycle: x = 0
    // gives -1, 0.25 gives 0 and 0.5 gives +1.
    const double v = std::abs(2 * (x - std::floor(x + 0.5))) * 2 - 1;
    const double V = record().volume;
    switch (record().format) {
        case SampleFormat::F32LE: putF32(out, static_cast<float>(0.3 * v) * static_cast<float>(V)); break;
        // Truncated before the volume and again in putU8, so the order matters: 37.9 at volume 0.9
        // becomes 37, then 33.3, then 33, where a single truncation would give 34.
        case SampleFormat::U8: putU8(out, std::trunc(127 * 0.3 * v) * V); break;
        case SampleFormat::S16LE: putS16(out, std::trunc(32767 * 0.3 * v) * V); break;
    }
}

// Square: its cycle is half of L samples, so it sounds an octave above its
// frequency.
void SquareWave::encode(int64_t p, uint8_t* out) const {
    // At 196 Hz and 48000 Hz the cycle is about 244.9 samples, so half is 122 and quarter 61:
    // samples 0 to 60 are low, 61 to 121 high, then it repeats.
    const auto half = static_cast<int64_t>(cycle() / 2);
    const auto quarter = static_cast<int64_t>(cycle() / 4);
    const double sign = (p % half < quarter) ? -1.0 : 1.0;
    const double V = record().volume;
    switch (record().format) {
        case SampleFormat::F32LE: putF32(out, static_cast<float>(sign * 0.3 * V)); break;
        case SampleFormat::U8: putU8(out, sign * 127 * V); break;
        case SampleFormat::S16LE: putS16(out, sign * 32767 * V); break;
    }
}

// Reads nothing from the object it is called on, so one shared generator can serve several tone
// tasks at once.
support::Result<std::unique_ptr<Wave>> SineWave::NewWave(double freq, std::chrono::nanoseconds duration,
                                                         int channelCount, SampleFormat format, double volume) const {
    auto w = std::make_unique<SineWave>();
    if (auto err = w->init(freq, duration, channelCount, format, volume)) {
        return support::Fail(err);
    }
    return std::unique_ptr<Wave>(std::move(w));
}

support::Result<std::unique_ptr<Wave>> TriangleWave::NewWave(double freq, std::chrono::nanoseconds duration,
                                                             int channelCount, SampleFormat format,
                                                             double volume) const {
    auto w = std::make_unique<TriangleWave>();
    if (auto err = w->init(freq, duration, channelCount, format, volume)) {
        return support::Fail(err);
    }
    return std::unique_ptr<Wave>(std::move(w));
}

support::Result<std::unique_ptr<Wave>> SquareWave::NewWave(double freq, std::chrono::nanoseconds duration,
                                                           int channelCount, SampleFormat format, double volume) const {
    auto w = std::make_unique<SquareWave>();
    if (auto err = w->init(freq, duration, channelCount, format, volume)) {
        return support::Fail(err);
    }
    // Half a cycle must hold at least one whole sample, and be a whole number
    // that a sample index can reach.
    const double half = w->cycle() / 2;
    // encode takes the index modulo this value cut to an integer, so anything below 1 would divide
    // by zero. At 48000 Hz that rejects frequencies above 24000 Hz.
    if (half < 1) {
        return support::Fail(support::Errorf("%s : %v", "square wave frequency too high for the sample rate", freq));
    }
    if (half >= 0x1p62) {
        return support::Fail(support::Errorf("%s : %v", "square wave frequency too low for the sample rate", freq));
    }
    return std::unique_ptr<Wave>(std::move(w));
}

}  // namespace beep
