/*
 * The flag is read at each call, so a value given on the command line replaces the default.
 */
#include "core/cfg/testserver.h"

#include <gflags/gflags.h>

DEFINE_string(testapi, "https://test.quembrasol.org/api", "API base of the test server used in test mode");

namespace cfg {

std::string GetTestAPIURL() {
    return FLAGS_testapi;
}

}  // namespace cfg
