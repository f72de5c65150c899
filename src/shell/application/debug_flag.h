#pragma once

#include <gflags/gflags_declare.h>

// -debug: traces the screen state machine on the standard log. The entry point
// hands FLAGS_debug to NewCaisse.
DECLARE_bool(debug);
