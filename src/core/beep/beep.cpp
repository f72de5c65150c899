#include "core/beep/beep.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/beep/audio.h"
#include "core/beep/options.h"
#include "support/gofmt.h"
#include "support/log.h"

namespace beep {

using std::chrono::milliseconds;

// The tables, like everything a tone task uses, are never destroyed: a task
// may still run while the process runs its exit handlers.
const std::vector<son>& errorNotes = *new const std::vector<son>{
    {374, milliseconds(100), milliseconds(100), WaveType::Sine},
    {262, milliseconds(200), milliseconds(200), WaveType::Triangle},
};

const std::vector<son>& tensionNotes = *new const std::vector<son>{
    {196, milliseconds(55), milliseconds(0), WaveType::Square},
    {165, milliseconds(55), milliseconds(75), WaveType::Square},
    {139, milliseconds(75), milliseconds(150), WaveType::Square},
};

namespace {

// Tone tasks still running.
struct Tones {
    std::mutex mu;
    std::condition_variable cv;
    int running = 0;
};

Tones& tones() {
    static auto* t = new Tones;
    return *t;
}

bool waitTones(std::chrono::milliseconds timeout) {
    Tones& t = tones();
    std::unique_lock lk(t.mu);
    return t.cv.wait_for(lk, timeout, [&t] { return t.running == 0; });
}

// The longest a tone task takes: the output's start plus both tension tones.
constexpr auto kToneBound = std::chrono::seconds(10);

// Made at the first tone, so destroyed before anything made earlier (the
// command-line flags the output reads at its start among them): the process
// ends once the tone tasks have.
struct WaitTonesAtExit {
    ~WaitTonesAtExit() {
        if (!waitTones(kToneBound)) {
            support::log::Printf("beep: tone tasks still running at exit");
        }
    }
};

void waitTonesAtExit() {
    static WaitTonesAtExit waiter;
}

// Runs a tone task on a thread of its own, counted while it runs.
template <class F>
void startTone(F task) {
    waitTonesAtExit();
    Tones& t = tones();
    {
        std::lock_guard lk(t.mu);
        ++t.running;
    }
    std::thread([task = std::move(task), &t] {
        task();
        std::lock_guard lk(t.mu);
        --t.running;
        t.cv.notify_all();
    }).detach();
}

}  // namespace

const Wave& generator(WaveType t) {
    // Never destroyed: tone tasks run detached and may still ask for a wave while
    // the process runs its exit handlers.
    static const auto* sine = new SineWave;
    static const auto* square = new SquareWave;
    static const auto* triangle = new TriangleWave;
    switch (t) {
        case WaveType::Sine: return *sine;
        case WaveType::Square: return *square;
        case WaveType::Triangle: return *triangle;
    }
    return *sine;
}

support::Error makeBeep(const std::vector<son>& notes, double volume) {
    if (auto err = audio::Setup()) {
        return err;
    }
    const SampleFormat format = audio::Format();
    const int channels = options::channelCount();
    std::mutex errMu;
    std::vector<support::Error> errs;
    std::vector<std::thread> tasks;
    tasks.reserve(notes.size());
    for (const son& note : notes) {
        tasks.emplace_back([&, note] {
            std::this_thread::sleep_for(note.delay);
            auto wave = generator(note.waveType).NewWave(note.freq, note.duration, channels, format, volume);
            if (!wave) {
                std::lock_guard lk(errMu);
                errs.push_back(wave.error());
                return;
            }
            auto player = audio::NewPlayer(std::move(*wave));
            player->Play();
            std::this_thread::sleep_for(note.duration);
        });
    }
    for (auto& t : tasks) {
        t.join();
    }
    return support::Join(errs);
}

namespace {

// Logs a tone's failure; a missing output was logged when it was found.
void logFailure(const char* format, const support::Error& err) {
    if (!err.Is(audio::ErrNoOutput)) {
        support::log::Printf(format, err.message());
    }
}

}  // namespace

void Play(double volume) {
    startTone([volume] {
        if (auto err = makeBeep(errorNotes, volume)) {
            logFailure("beep error: %s", err);
        }
    });
}

void PlayTension(double volume) {
    startTone([volume] {
        if (auto err = makeBeep(tensionNotes, volume)) {
            logFailure("beep tension error: %s", err);
            return;
        }
        std::this_thread::sleep_for(milliseconds(60));
        if (auto err = makeBeep(tensionNotes, volume)) {
            logFailure("beep tension error: %s", err);
        }
    });
}

bool WaitTonesForTest(std::chrono::milliseconds timeout) {
    return waitTones(timeout);
}

}  // namespace beep
