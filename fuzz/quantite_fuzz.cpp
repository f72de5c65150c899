// Typed quantities, discounts and payment amounts, as the cashier types them.
// Input: two bytes of participation (cents), then the typed text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "core/metier/errors.h"
#include "core/metier/paiements.h"
#include "core/metier/quantite.h"
#include "core/metier/records.h"
#include "core/metier/saisie.h"
#include "core/paiement/paiement.h"
#include "support/utf8.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The shape a weight must have to be accepted: [sign] digits [point 1 to 3
// digits], with at least one digit.
bool WeightShape(std::string_view t) {
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        ++i;
    }
    size_t digits = 0;
    while (i < t.size() && IsDigit(t[i])) {
        ++i;
        ++digits;
    }
    // No point follows: "12" passes, while "" and "+" fail for want of a digit.
    if (i == t.size()) {
        return digits > 0;
    }
    if (t[i] != '.') {
        return false;
    }
    ++i;
    size_t decimals = 0;
    while (i < t.size() && IsDigit(t[i])) {
        ++i;
        ++decimals;
    }
    // Whole digits are optional once there is a point: ".5" passes, but "1.", "1.2345" and "1.5x"
    // do not.
    return i == t.size() && decimals >= 1 && decimals <= 3;
}

// Tries the same text as a weight and as a count of units. A refused conversion ends that attempt
// only.
void Quantities(const std::string& text) {
    for (const bool weighed : {true, false}) {
        const auto q = metier::ConvertQuantity(text, weighed);
        if (!q) {
            continue;
        }
        const std::string t = metier::CommaToPoint(support::utf8::TrimSpace(text));
        // An empty text may convert, so the shape is required only of text left after trimming.
        if (weighed && !t.empty()) {
            FUZZ_CHECK(WeightShape(t));
        }
        metier::Produit p;
        p.VenduPoids = weighed;
        // A false result means the quantity was accepted. The bounds are required only then, since
        // a text can convert and still be refused here.
        if (!metier::ValidateQuantity(*q, true, p)) {
            FUZZ_CHECK(*q > 0);
            FUZZ_CHECK(*q <= (weighed ? metier::kPoidsAnormal : metier::kUnitesAnormal));
        }
    }
}

// Checks the two validators first, then EnterRemise, which must leave the line's fields consistent
// with each other.
void Discounts(const std::string& text, int64_t participation) {
    if (const auto r = metier::validateRemisePourcent(text)) {
        FUZZ_CHECK(*r >= 1 && *r <= 100);
    }
    metier::Produit line;
    line.ParticipationCentimes = participation;
    // Starts equal to the participation, so the last check below can tell that a line left without
    // a discount kept its amount.
    line.Montant = participation;
    if (const auto m = metier::validateRemiseMontant(text, line)) {
        FUZZ_CHECK(*m >= 0 && *m < participation);
    }
    for (const bool percent : {true, false}) {
        // Each mode works on its own copy, so a discount entered as a percentage does not carry
        // over to the amount mode.
        metier::Produit p = line;
        if (metier::EnterRemise(percent, text, &p)) {
            continue;
        }
        FUZZ_CHECK(p.RemiseMontant.has_value() == p.RemisePourcent.has_value());
        if (p.RemiseMontant) {
            FUZZ_CHECK(p.Montant == *p.RemiseMontant);
            // The upper bound is included here, unlike the strict one on validateRemiseMontant
            // above.
            FUZZ_CHECK(*p.RemiseMontant >= 0 && *p.RemiseMontant <= participation);
            FUZZ_CHECK(*p.RemisePourcent >= 0 && *p.RemisePourcent <= 100);
        } else {
            FUZZ_CHECK(p.Montant == participation);
        }
    }
}

void Payments(const std::string& text) {
    metier::Client c;
    const auto p = metier::validatePaiement(c, std::string(paiement::kEspeces), text);
    if (p) {
        FUZZ_CHECK(p->Montant >= 0 && p->Montant <= metier::kPlafondPaiement);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    // Low byte first, giving 0 to 65535 cents: bytes 0x10 0x27 make 16 + 39 * 256 = 10000. Exactly
    // two bytes leave an empty text.
    const int64_t participation = static_cast<int64_t>(data[0]) | (static_cast<int64_t>(data[1]) << 8);
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    Quantities(text);
    Discounts(text, participation);
    Payments(text);
    return 0;
}
