/*
 * Feeds the sound device from a list of players and holds the one context they share. Setup checks
 * the options, opens the device and publishes the context only once the device thread has filled a
 * first buffer. Play then adds a player to the list, and from there the device thread does the
 * work: each callback pulls bytes from every listed player, mixes them into the buffer and drops
 * those that ended. One global lock covers the context pointer and the missing-output flag, while
 * the context's own lock covers the list and is taken for each buffer.
 */
#include "core/beep/audio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/beep/options.h"
#include "support/gofmt.h"

namespace beep::audio {

static_assert(std::endian::native == std::endian::little, "samples are copied as little-endian");

namespace {

// How long set-up waits for the output to start pulling samples; the audio
// lock is held meanwhile.
constexpr auto kReadyTimeout = std::chrono::seconds(2);
// Frames per device buffer.
constexpr Uint16 kBufferFrames = 512;

// U8 samples are unsigned around a midpoint of 128, so filling with zeros would be full negative
// swing; for the other two formats zero bytes are silence.
uint8_t silenceByte(SampleFormat f) {
    return f == SampleFormat::U8 ? 0x80 : 0;
}

}  // namespace

// The context: the open device and the players it pulls from.
struct Mixer {
    SDL_AudioDeviceID dev = 0;
    SampleFormat format = SampleFormat::F32LE;
    // Guards ready, playing and scratch between the device thread and callers. The format needs no
    // lock because it is set before the device opens and stays fixed.
    std::mutex mu;
    std::condition_variable cv;
    bool ready = false;
    std::vector<std::shared_ptr<Player>> playing;
    std::vector<uint8_t> scratch;

    // Pulls up to out.size() bytes from the player's source; true when it ended.
    static bool pull(Player& p, std::span<uint8_t> out, size_t& got) {
        got = 0;
        while (got < out.size()) {
            const ReadResult r = p.source_->Read(out.subspan(got));
            got += r.n;
            if (r.ended) {
                return true;
            }
            // A source with nothing to give yet must not spin the device thread; the caller pads
            // the gap with silence and asks again at the next buffer.
            if (r.n == 0) {
                break;
            }
        }
        return false;
    }

    void fill(uint8_t* stream, size_t len) {
        std::lock_guard lk(mu);
        std::memset(stream, silenceByte(format), len);
        scratch.resize(len);
        bool first = true;
        for (auto it = playing.begin(); it != playing.end();) {
            size_t got = 0;
            const bool ended = pull(**it, scratch, got);
            // The scratch buffer is reused for each player, so without this a short read would
            // replay the previous contents.
            std::memset(scratch.data() + got, silenceByte(format), len - got);
            if (first) {
                // Alone, a player's bytes reach the device unchanged.
                std::memcpy(stream, scratch.data(), len);
                first = false;
            } else {
                // Clipping happens after each added player: three float samples 0.8, 0.8 and -0.8
                // give 1.0 after the second and 0.2 at the end.
                MixInto(std::span<uint8_t>(stream, len), scratch, format);
            }
            // Erasing drops the list's reference to the player and yields the next iterator, so
            // the loop must not also advance.
            it = ended ? playing.erase(it) : it + 1;
        }
        // Wakes both Setup, waiting for the first buffer, and WaitIdleForTest, which rechecks the
        // list after each buffer.
        ready = true;
        cv.notify_all();
    }

    static void callback(void* userdata, Uint8* stream, int len) {
        static_cast<Mixer*>(userdata)->fill(stream, static_cast<size_t>(len));
    }
};

namespace {

// Held for the whole of Setup, so tone tasks that start together open one device and the later
// ones find it ready.
std::mutex gAudioMu;
// Lives until the process ends once set up (the device thread uses it).
Mixer* gMixer = nullptr;
// The audio output could not be started or opened: there is none to play on.
bool gNoOutput = false;

// ALSA's library writes its own diagnostics to the standard error when a
// device cannot be opened, at every try; the reason reaches us through SDL's
// error text, so they are dropped. The library is there only when SDL uses it.
void IgnoreAlsaDiagnostic(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
    // RTLD_NOLOAD gives a handle only if the library is already loaded, which is why this runs
    // after SDL's audio start and before the device is opened.
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (alsa == nullptr) {
        return;
    }
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
        set(&IgnoreAlsaDiagnostic);
    }
    dlclose(alsa);
}

support::Result<SampleFormat> parseFormat(const std::string& text) {
    if (text == "u8") {
        return SampleFormat::U8;
    }
    if (text == "f32le") {
        return SampleFormat::F32LE;
    }
    if (text == "s16le") {
        return SampleFormat::S16LE;
    }
    return support::Fail(support::Errorf("%s : %s", "unexpected format, must be u8, s16le, or f32le but got", text));
}

SDL_AudioFormat sdlFormat(SampleFormat f) {
    switch (f) {
        case SampleFormat::U8: return AUDIO_U8;
        case SampleFormat::S16LE: return AUDIO_S16LSB;
        case SampleFormat::F32LE: return AUDIO_F32LSB;
    }
    return AUDIO_F32LSB;
}

// The device is closed first because its callback holds a raw pointer to the mixer; SDL runs no
// more callbacks once the close returns. Quitting the subsystem balances the start in Setup.
void closeMixer(Mixer* m) {
    SDL_CloseAudioDevice(m->dev);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    delete m;
}

// SDL keeps per-thread data (its error text) for every thread that calls it;
// tone tasks are short-lived, so it is released before they end.
struct ThreadDataRelease {
    ~ThreadDataRelease() { SDL_TLSCleanup(); }
};

// Clamps while still a double, since converting an out-of-range double to an integer is undefined.
template <class T>
T clampTo(double v, double lo, double hi) {
    return static_cast<T>(std::clamp(v, lo, hi));
}

}  // namespace

support::Error Setup() {
    std::lock_guard lk(gAudioMu);
    ThreadDataRelease release;
    if (gMixer != nullptr) {
        return {};
    }
    if (gNoOutput) {
        return ErrNoOutput;
    }
    const int rate = options::sampleRate();
    const int channels = options::channelCount();
    auto format = parseFormat(options::format());
    if (!format) {
        return format.error();
    }
    if (rate <= 0) {
        return support::Errorf("%s : %d", "unexpected samplerate, must be above 0 but got", rate);
    }
    // SDL takes the channel count as a Uint8, so 256 would wrap to 0.
    if (channels <= 0 || channels > 255) {
        return support::Errorf("%s : %d", "unexpected channelcount, must be from 1 to 255 but got", channels);
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        gNoOutput = true;
        return support::Errorf("%s : %s", "cannot start the audio output", SDL_GetError());
    }
    QuietAlsa();
    auto* m = new Mixer;
    m->format = *format;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = sdlFormat(*format);
    want.channels = static_cast<Uint8>(channels);
    // With the default two channels of f32le, 512 frames are 4096 bytes, about 10.7 ms at 48000
    // Hz.
    want.samples = kBufferFrames;
    want.callback = &Mixer::callback;
    want.userdata = m;
    SDL_AudioSpec have{};
    // Allowing no changes makes SDL convert to the device's own format, so the callback works in
    // the requested one and the obtained spec needs no check.
    m->dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m->dev == 0) {
        // Copied before the subsystem is shut down, as later SDL calls may overwrite the error
        // text.
        const std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        delete m;
        gNoOutput = true;
        return support::Errorf("%s : %s", "cannot open the audio output", why);
    }
    // SDL opens devices paused; no callback runs, and ready stays false, until this call.
    SDL_PauseAudioDevice(m->dev, 0);
    bool ready = false;
    {
        std::unique_lock ml(m->mu);
        ready = m->cv.wait_for(ml, kReadyTimeout, [m] { return m->ready; });
    }
    // A time-out leaves gNoOutput unset, so the next tone tries the device again.
    if (!ready) {
        closeMixer(m);
        return support::Errorf("audio output not ready after %v seconds",
                               std::chrono::duration<double>(kReadyTimeout).count());
    }
    gMixer = m;
    return {};
}

SampleFormat Format() {
    std::lock_guard lk(gAudioMu);
    return gMixer != nullptr ? gMixer->format : SampleFormat::F32LE;
}

std::shared_ptr<Player> NewPlayer(std::unique_ptr<Wave> source) {
    return std::make_shared<Player>(std::move(source));
}

// The list takes shared ownership, so the caller may drop its pointer while the sound goes on. The
// player must therefore already belong to a shared_ptr, as NewPlayer arranges. Without a context
// nothing is queued.
void Player::Play() {
    Mixer* m = nullptr;
    {
        std::lock_guard lk(gAudioMu);
        m = gMixer;
    }
    if (m == nullptr) {
        return;
    }
    std::lock_guard lk(m->mu);
    m->playing.push_back(shared_from_this());
}

// Works over the shorter of the two spans and leaves a trailing partial sample untouched. In U8,
// 200 and 100 are +72 and -28 around the midpoint, giving 44 and so 172; in S16LE, 30000 plus
// 10000 clips to 32767.
void MixInto(std::span<uint8_t> dst, std::span<const uint8_t> src, SampleFormat format) {
    const size_t n = std::min(dst.size(), src.size());
    switch (format) {
        case SampleFormat::U8:
            for (size_t i = 0; i < n; ++i) {
                const double sum = (dst[i] - 128.0) + (src[i] - 128.0);
                dst[i] = static_cast<uint8_t>(clampTo<int>(sum, -128, 127) + 128);
            }
            break;
        case SampleFormat::S16LE:
            for (size_t i = 0; i + 1 < n; i += 2) {
                const auto a = static_cast<int16_t>(dst[i] | (dst[i + 1] << 8));
                const auto b = static_cast<int16_t>(src[i] | (src[i + 1] << 8));
                const auto s = static_cast<uint16_t>(clampTo<int16_t>(double(a) + double(b), -32768, 32767));
                dst[i] = static_cast<uint8_t>(s);
                dst[i + 1] = static_cast<uint8_t>(s >> 8);
            }
            break;
        case SampleFormat::F32LE:
            for (size_t i = 0; i + 3 < n; i += 4) {
                float a = 0;
                float b = 0;
                // Copied through memcpy because a byte span need not be aligned for float.
                std::memcpy(&a, dst.data() + i, 4);
                std::memcpy(&b, src.data() + i, 4);
                const float s = std::clamp(a + b, -1.0f, 1.0f);
                std::memcpy(dst.data() + i, &s, 4);
            }
            break;
    }
}

bool WaitIdleForTest(std::chrono::milliseconds timeout) {
    Mixer* m = nullptr;
    {
        std::lock_guard lk(gAudioMu);
        m = gMixer;
    }
    if (m == nullptr) {
        return true;
    }
    std::unique_lock lk(m->mu);
    return m->cv.wait_for(lk, timeout, [m] { return m->playing.empty(); });
}

void CloseForTest() {
    std::lock_guard lk(gAudioMu);
    ThreadDataRelease release;
    gNoOutput = false;
    if (gMixer != nullptr) {
        closeMixer(gMixer);
        gMixer = nullptr;
    }
}

}  // namespace beep::audio
