/*
 * Logs that there is no update and returns a default-constructed error.
 */
#include "shell/updater/updater.h"

#include "support/log.h"

namespace updater {

support::Error Start(std::string_view /*serverRoot*/) {
    support::log::Printf("no update: start");
    return {};
}

}  // namespace updater
