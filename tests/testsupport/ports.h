#pragma once

namespace testsupport {

// A loopback port that nothing listens on right now (the kernel's pick of a
// free one, released at once): for a server the test starts, or an address
// that answers nothing.
int FreePort();

}  // namespace testsupport
