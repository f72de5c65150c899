#include "printing/spooler/spooler.h"

#include "printing/spooler/spooler_cups.h"

namespace spooler {

std::shared_ptr<Spooler> SystemSpooler() {
    static const std::shared_ptr<Spooler> system = NewCupsSpooler();
    return system;
}

}  // namespace spooler
