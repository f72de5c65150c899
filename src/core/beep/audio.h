#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

#include "core/beep/wave.h"
#include "support/error.h"

// The one audio context of the process (SDL2 audio output) and its players.
// Players that sound at the same time are mixed here.
namespace beep::audio {

// An earlier set-up found no audio output to play on (it could not be started
// or opened); that failure was reported then.
inline const support::Error ErrNoOutput = support::Error::New("no audio output");

// Sets the context up when it is absent, under the audio lock: reads the three
// options, opens the output and waits (a bounded time) until it is ready. A
// failure leaves the context absent; the next call tries again, except when the
// output itself could not be started or opened: from then on the set-up gives
// ErrNoOutput at once, so that a machine without sound reports it once.
support::Error Setup();

// The sample format recorded when the context was set up.
SampleFormat Format();

// Plays one source until it reports its end. Made with NewPlayer.
class Player : public std::enable_shared_from_this<Player> {
public:
    explicit Player(std::unique_ptr<Wave> source) : source_(std::move(source)) {}
    // Hands the player to the context, which pulls from it until its end.
    void Play();

private:
    friend struct Mixer;
    std::unique_ptr<Wave> source_;
};

std::shared_ptr<Player> NewPlayer(std::unique_ptr<Wave> source);

// Adds src into dst, sample by sample, clipping at the format's limits.
void MixInto(std::span<uint8_t> dst, std::span<const uint8_t> src, SampleFormat format);

// For tests: waits until no player is left (false after the time-out), and
// closes the context (and forgets a missing output) so that the next tone sets
// it up again.
bool WaitIdleForTest(std::chrono::milliseconds timeout);
void CloseForTest();

}  // namespace beep::audio
