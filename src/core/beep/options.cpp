/*
 * Defines the audio output's command-line options with gflags, defaults included, and hands out
 * their current values without checking them.
 */
#include "core/beep/options.h"

#include <gflags/gflags.h>

DEFINE_int32(samplerate, 48000, "sample rate");
DEFINE_int32(channelcount, 2, "number of channel");
DEFINE_string(format, "f32le", "source format (u8, s16le, or f32le)");

namespace beep::options {

int sampleRate() {
    return FLAGS_samplerate;
}

int channelCount() {
    return FLAGS_channelcount;
}

std::string format() {
    return FLAGS_format;
}

}  // namespace beep::options
