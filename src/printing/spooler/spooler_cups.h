#pragma once

#include <memory>

#include "printing/spooler/spooler.h"

namespace spooler {

// The spooler over CUPS: the server of cupsServer() (so CUPS_SERVER and the
// client configuration apply), raw jobs through the IPP streaming calls.
std::shared_ptr<Spooler> NewCupsSpooler();

}  // namespace spooler
