#pragma once

#include <memory>

#include "printing/spooler/spooler.h"

namespace spooler {

// The spooler over CUPS: the server of cupsServer() (so CUPS_SERVER and the
// client configuration apply), raw and PDF jobs through the IPP streaming
// calls. Every wait for the server ends after the request time-out.
std::shared_ptr<Spooler> NewCupsSpooler();

}  // namespace spooler
