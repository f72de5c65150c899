#pragma once

#include <chrono>
#include <vector>

#include "core/beep/wave.h"
#include "support/error.h"

// The till's two alert tones, synthesised note by note on the audio output.
namespace beep {

enum class WaveType { Sine, Square, Triangle };

// One note of a tone.
struct son {
    double freq = 0;                      // hertz
    std::chrono::nanoseconds duration{};  // how long it sounds
    std::chrono::nanoseconds delay{};     // start offset from the start of the tone
    WaveType waveType = WaveType::Sine;
};

extern const std::vector<son>& errorNotes;
extern const std::vector<son>& tensionNotes;

// The generator of a wave type (to call NewWave on).
const Wave& generator(WaveType t);

// Plays the error tone at the volume (0 to 1) on a task of its own; returns at
// once. A failure is logged as "beep error: ...".
void Play(double volume);
// Plays the tension tone twice, 60 ms apart, on a task of its own; returns at
// once. A failure is logged as "beep tension error: ..." and ends the task.
void PlayTension(double volume);

// Sets the audio context up when needed, then plays every note on a task of its
// own and returns once every note task has ended.
support::Error makeBeep(const std::vector<son>& notes, double volume);

// For tests: waits until every tone task started by Play and PlayTension has
// ended; false after the time-out.
bool WaitTonesForTest(std::chrono::milliseconds timeout);

}  // namespace beep
