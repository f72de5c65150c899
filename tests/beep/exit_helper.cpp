// Starts both alert tones and returns from main at once, while their tasks
// still run: the process must end cleanly however far they got.
#include <gflags/gflags.h>

#include <cstdlib>

#include "core/beep/audio.h"
#include "core/beep/beep.h"

int main(int argc, char** argv) {
    gflags::ParseCommandLineFlags(&argc, &argv, true);
    // With the output already open, the tasks reach the note tables at once.
    if (std::getenv("EXIT_HELPER_WARM") != nullptr && beep::audio::Setup()) {
        return 2;
    }
    beep::Play(0.5);
    beep::PlayTension(0.5);
    return 0;
}
