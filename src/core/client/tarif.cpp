#include "core/client/tarif.h"

#include "support/utf8.h"

namespace client {

std::string Initiale(std::string_view s) {
    return std::string(support::utf8::First(s));
}

}  // namespace client
