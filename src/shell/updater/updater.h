#pragma once

#include <string_view>

#include "support/error.h"

namespace updater {

// The start-up update step. This build performs no update: it logs so and gives
// no error; serverRoot is not used.
support::Error Start(std::string_view serverRoot);

}  // namespace updater
