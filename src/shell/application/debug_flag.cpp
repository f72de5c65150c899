/*
 * Defines the command-line switch for debug mode, off unless given.
 */
#include "shell/application/debug_flag.h"

#include <gflags/gflags.h>

DEFINE_bool(debug, false, "activate debug mode");
