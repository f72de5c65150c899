#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "support/error.h"

namespace beep {

// The three sample formats of the audio output, all little-endian.
enum class SampleFormat {
    F32LE,  // "f32le": 32-bit float, 4 bytes
    U8,     // "u8": unsigned 8-bit, 1 byte, 128 is silence
    S16LE,  // "s16le": signed 16-bit, 2 bytes
};

// Bytes of one sample.
int formatByteLength(SampleFormat f);

struct ReadResult {
    size_t n = 0;        // bytes written into the buffer
    bool ended = false;  // the wave has nothing more after these bytes
};

// The record every generator shares.
struct WaveRecord {
    double freq = 0;     // hertz
    int64_t length = 0;  // size of the whole wave in bytes, a multiple of 4
    int64_t pos = 0;     // bytes produced so far
    int channelCount = 0;
    SampleFormat format = SampleFormat::F32LE;
    double volume = 0;               // 0 to 1
    std::vector<uint8_t> remaining;  // generated beyond what the last read could take
    int sampleRate = 0;              // the samplerate option when the wave was made
};

// A generated tone that an audio player pulls bytes from.
class Wave {
public:
    virtual ~Wave() = default;
    // A fresh wave of the same generator. The sample rate is the samplerate
    // option. Fails for a frequency, channel count or sample rate the generator
    // cannot produce (instead of dividing by zero).
    virtual support::Result<std::unique_ptr<Wave>> NewWave(double freq, std::chrono::nanoseconds duration,
                                                           int channelCount, SampleFormat format,
                                                           double volume) const = 0;
    // Fills the buffer with the next bytes of the wave.
    virtual ReadResult Read(std::span<uint8_t> buf) = 0;
};

// Read and the record, common to the three generators.
class WaveBase : public Wave {
public:
    ReadResult Read(std::span<uint8_t> buf) override;
    const WaveRecord& record() const { return r_; }

protected:
    // Samples per cycle.
    double cycle() const { return static_cast<double>(r_.sampleRate) / r_.freq; }
    // Writes sample index p in the wave's format (formatByteLength bytes).
    virtual void encode(int64_t p, uint8_t* out) const = 0;
    // Checks and fills the record of a new wave.
    support::Error init(double freq, std::chrono::nanoseconds duration, int channelCount, SampleFormat format,
                        double volume);

private:
    // Writes the stream's bytes [start, start + out.size()).
    void generate(int64_t start, std::span<uint8_t> out) const;

    WaveRecord r_;
};

class SineWave final : public WaveBase {
public:
    support::Result<std::unique_ptr<Wave>> NewWave(double freq, std::chrono::nanoseconds duration, int channelCount,
                                                   SampleFormat format, double volume) const override;

protected:
    void encode(int64_t p, uint8_t* out) const override;
};

class SquareWave final : public WaveBase {
public:
    support::Result<std::unique_ptr<Wave>> NewWave(double freq, std::chrono::nanoseconds duration, int channelCount,
                                                   SampleFormat format, double volume) const override;

protected:
    void encode(int64_t p, uint8_t* out) const override;
};

class TriangleWave final : public WaveBase {
public:
    support::Result<std::unique_ptr<Wave>> NewWave(double freq, std::chrono::nanoseconds duration, int channelCount,
                                                   SampleFormat format, double volume) const override;

protected:
    void encode(int64_t p, uint8_t* out) const override;
};

}  // namespace beep
