#pragma once

// Everything of the configuration module: the configuration file and data
// folder, and the preferences file.
#include "core/cfg/config.h"
#include "core/cfg/preferences.h"
