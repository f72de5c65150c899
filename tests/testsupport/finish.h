#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/metier/records.h"
#include "testsupport/memory_store.h"

namespace testsupport {

// Pays the client's basket in cash, finishes the sale through the sale core and
// gives the product ids of the sale the store then holds, in order (none when
// finishing failed, which the call reports as a test failure).
std::vector<int64_t> FinishAndReadStored(MemoryStore& store, const std::shared_ptr<metier::Client>& client);

}  // namespace testsupport
