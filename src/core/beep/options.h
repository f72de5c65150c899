#pragma once

#include <string>

// The three audio options (samplerate, channelcount, format), registered on the
// process-wide option set by this module and fixed once parsed.
namespace beep::options {

int sampleRate();
int channelCount();
std::string format();

}  // namespace beep::options
