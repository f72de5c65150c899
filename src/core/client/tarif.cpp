/*
 * Cuts a text down to its initial and bounds percentages, with no state of its own.
 */
#include "core/client/tarif.h"

#include "support/gofmt.h"
#include "support/utf8.h"

namespace client {

std::string Initiale(std::string_view s) {
    return std::string(support::utf8::First(s));
}

support::Error CheckPourcent(std::string_view field, int64_t value) {
    // Both ends pass: 0 and 100 succeed, -1 and 101 fail.
    if (value < 0 || value > 100) {
        return support::Errorf("%s : %w", field, ErrPourcentHorsLimites);
    }
    return {};
}

}  // namespace client
