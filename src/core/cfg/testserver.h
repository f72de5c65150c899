#pragma once

#include <string>

namespace cfg {

// The API base of the test server that test mode points the store at: the
// process-wide option "testapi", by default the built-in test server's address.
std::string GetTestAPIURL();

}  // namespace cfg
