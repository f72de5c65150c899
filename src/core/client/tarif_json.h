#pragma once

#include "core/client/tarif.h"
#include "support/json.h"

namespace client {

// A tariff as the server sends it; Supprime is never read from JSON.
void DecodeJson(support::json::Decoder& d, Tarif& t);

}  // namespace client
