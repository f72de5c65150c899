/*
 * Turns the text typed for a quantity or a discount into checked integers and applies them to a
 * basket line. A quantity is converted, checked against the limits, tested against the basket's
 * totals, stored, and only then set in memory. A discount is changed in memory alone by
 * EnterRemise, and SaveRemise or the creation of the line stores it. Weighed quantities are built
 * from their digits as text, without floating point, so grams are exact.
 */
#include "core/metier/quantite.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/format/format.h"
#include "core/metier/errors.h"
#include "core/metier/panier.h"
#include "core/metier/saisie.h"
#include "core/metier/state.h"
#include "core/metier/tarifs.h"
#include "support/gofmt.h"
#include "support/money.h"
#include "support/utf8.h"

namespace metier {

namespace {

// 2^63 as a double: the first value that no longer fits in 64 bits.
constexpr double kTwo63 = 9223372036854775808.0;

// Products of amounts and percentages are computed wide, so that no participation
// can overflow them.
__extension__ using Wide = __int128;

// The result holds at least one part, even for an empty text, so parts[0] can be read without a
// test. "1." gives "1" and an empty part.
std::vector<std::string_view> SplitPoints(std::string_view s) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t dot = s.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, dot - start));
        start = dot + 1;
    }
}

bool AllDigits(std::string_view s) {
    return std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

// Each part of a weighed quantity takes digits only; the kilograms may carry one
// sign in front, and at least one digit must be typed. Joining the parts must
// never move a sign or a space into the middle of the number.
bool WeighedPartsValid(std::string_view kilos, std::string_view grams) {
    // Only one sign is removed, so "--1" fails on the second. A lone "-" leaves both parts empty
    // and is refused too.
    if (!kilos.empty() && (kilos.front() == '+' || kilos.front() == '-')) {
        kilos.remove_prefix(1);
    }
    return AllDigits(kilos) && AllDigits(grams) && !(kilos.empty() && grams.empty());
}

support::Result<int64_t> KilogramsToGrams(const std::string& text) {
    const auto parts = SplitPoints(text);
    // The count is tested first, so "1.2.3" is refused before its parts are looked at.
    if (parts.size() > 2 || !WeighedPartsValid(parts[0], parts.size() == 2 ? parts[1] : std::string_view{})) {
        return support::Fail(support::Errorf("%s : %w", text, ErrQuantityNotANumber));
    }
    std::string joined;
    // Grams are padded on the right to three digits: "1.5" becomes "1500" and ".05" becomes "050",
    // or 50 g. Without a point, "2" becomes "2000". A point with nothing after it, or with more
    // than three decimals, is refused rather than rounded.
    if (parts.size() == 1) {
        joined = std::string(parts[0]) + "000";
    } else if (parts.size() == 2 && !parts[1].empty() && parts[1].size() <= 3) {
        joined = std::string(parts[0]) + std::string(parts[1]) + std::string(3 - parts[1].size(), '0');
    } else {
        return support::Fail(support::Errorf("%s : %w", text, ErrQuantityNotANumber));
    }
    const auto grams = ParseInt(joined);
    if (!grams) {
        return support::Fail(support::Errorf("%s : %w", text, ErrQuantityNotANumber));
    }
    return *grams;
}

}  // namespace

support::Result<int64_t> ConvertQuantity(std::string_view text, bool weighed) {
    const std::string_view trimmed = support::utf8::TrimSpace(text);
    if (trimmed.empty()) {
        // The text is trimmed first, so spaces alone also give the default of one kilogram or one
        // unit.
        return weighed ? int64_t{1000} : int64_t{1};
    }
    const std::string t = CommaToPoint(trimmed);
    if (weighed) {
        return KilogramsToGrams(t);
    }
    const auto x = ParseFloat(t);
    if (!x) {
        return support::Fail(support::Errorf("%s : %w", t, ErrQuantityNotANumber));
    }
    // "3.0" passes as 3 while "2.5" is refused. Infinity equals its own truncation, hence the
    // separate test for finite values.
    if (!std::isfinite(*x) || std::trunc(*x) != *x) {
        return support::Fail(support::Errorf("%v : %w", *x, ErrQuantityNotInt));
    }
    // Converting a double outside the range of int64_t is undefined, so this must come before the
    // cast. The bounds differ because -2^63 fits and 2^63 does not.
    if (*x >= kTwo63 || *x < -kTwo63) {
        return int64_t{0};  // beyond 64 bits: counts as no quantity
    }
    return static_cast<int64_t>(*x);
}

// Limits are inclusive: 100 units pass at once, 101 need confirmation, and 9999 is the most that
// confirmation allows.
support::Error ValidateQuantity(int64_t quantite, bool confirmed, Produit p) {
    if (quantite <= 0) {
        return ErrNoQuantity;
    }
    if (p.VenduPoids) {
        if (quantite > kPoidsAnormal) {
            return ErrQuantityAbnormal;
        }
        if (quantite > kPoidsConfirmation && !confirmed) {
            // The kilograms shown are truncated: 150500 g is reported as 150.
            return support::Errorf("%v : %w", quantite / 1000, ErrQuantityOver100);
        }
        return {};
    }
    if (quantite > kUnitesAnormal) {
        return ErrQuantityAbnormal;
    }
    if (quantite > kUnitesConfirmation && !confirmed) {
        return support::Errorf("%v : %w", quantite, ErrQuantityOver100);
    }
    return {};
}

support::Error EnterQuantity(std::string_view text, Produit* p, bool confirmed) {
    if (p == nullptr) {
        return support::Errorf("produit ne peut pas être nil");
    }
    const auto q = ConvertQuantity(text, p->VenduPoids);
    if (!q) {
        return q.error();
    }
    if (auto err = ValidateQuantity(*q, confirmed, *p)) {
        return err;
    }
    // The check works on a copy, so a refusal leaves the line untouched. The line itself is passed
    // as p, so that its old quantity is left out of the sums.
    Produit candidate = *p;
    candidate.Quantite = *q;
    if (auto err = CheckPanierWith(p, candidate)) {
        return err;
    }
    // The stored line first: when it cannot be written the line in memory keeps
    // its quantity and quota, so the basket and the database stay together.
    if (auto err = GetStore()->UpdateQuantiteVenteD(*q, p->VenteDID)) {
        return err;
    }
    p->Quantite = *q;
    SuivreQuantite(p);
    return {};
}

support::Result<int64_t> validateRemisePourcent(std::string_view text) {
    const auto r = ParseInt(text);
    if (!r) {
        return support::Fail(support::Errorf("%s : %w", text, ErrRemiseNotInt));
    }
    if (*r < 0 || *r > 100) {
        return support::Fail(support::Errorf("%v : %w 100", *r, ErrInvalidRemise));
    }
    // A typed 0 makes the line free: on a participation of 500 the unit amount becomes 0. To
    // remove a discount, EnterRemise takes an empty text instead.
    return *r == 0 ? int64_t{100} : *r;
}

support::Result<int64_t> validateRemiseMontant(std::string_view text, const Produit& p) {
    const std::string t = CommaToPoint(text);
    const auto x = ParseFloat(t);
    if (!x || !std::isfinite(*x)) {
        return support::Fail(support::Errorf("%s : %w", t, ErrRemiseNotFloat));
    }
    if (hasMoreThanTwoDecimals(*x)) {
        return support::Fail(support::Errorf("%s : %w", t, ErrRemiseNotEnough));
    }
    // Compared as a value, so that an amount beyond 64 bits of cents fails here too.
    const double cents = std::round(*x * 100);
    // The amount must be strictly below the participation: with 500 cents, "4,99" passes and "5"
    // is refused.
    if (*x < 0 || cents >= static_cast<double>(p.ParticipationCentimes)) {
        return support::Fail(
            support::Errorf("%v : %w %v", *x, ErrInvalidRemise, format::FormatCentsToEuro(p.ParticipationCentimes)));
    }
    // The rounding above matters: 0.29 * 100 is slightly under 29 in floating point, and the cast
    // alone would give 28. The bounds just tested make the cast fit.
    return static_cast<int64_t>(cents);
}

// A 15 % discount on 333 cents gives 85 * 333 / 100 = 283.05, so 283.
int64_t pourcentToMontant(int64_t rate, int64_t participation) {
    return static_cast<int64_t>(Wide{100 - rate} * participation / 100);
}

int64_t montantToPourcent(int64_t montant, int64_t participation) {
    // Avoids a division by zero. Otherwise, 250 out of 333 cents gives 8300 / 333, so 24 %.
    if (participation == 0) {
        return 0;
    }
    return static_cast<int64_t>((Wide{participation} - montant) * 100 / participation);
}

support::Error EnterRemise(bool percentMode, std::string_view text, Produit* p) {
    if (p == nullptr) {
        return ErrProduitNil;
    }
    const std::string_view t = support::utf8::TrimSpace(text);
    if (t.empty()) {
        p->RemiseMontant.reset();
        p->RemisePourcent.reset();
        p->Montant = p->ParticipationCentimes;
        return {};
    }
    // Each branch validates before it writes to the line, so a refused text leaves the earlier
    // discount in place.
    if (percentMode) {
        const auto r = validateRemisePourcent(t);
        if (!r) {
            return r.error();
        }
        p->RemisePourcent = *r;
        const int64_t montant = pourcentToMontant(*r, p->ParticipationCentimes);
        // The rate is between 1 and 100 here, so the two amounts are equal only for a
        // participation of 0, where no discount is recorded.
        if (montant == p->ParticipationCentimes) {
            p->RemiseMontant.reset();
            p->RemisePourcent.reset();
            return {};
        }
        p->RemiseMontant = montant;
    } else {
        const auto m = validateRemiseMontant(t, *p);
        if (!m) {
            return m.error();
        }
        p->RemiseMontant = *m;
        p->RemisePourcent = montantToPourcent(*m, p->ParticipationCentimes);
    }
    // Both branches that reach this point have set RemiseMontant, so it holds a value.
    p->Montant = *p->RemiseMontant;
    return {};
}

support::Error SaveRemise(Produit* p) {
    if (p == nullptr) {
        return ErrProduitNil;
    }
    // Empty fields are passed on as they are, so a discount removed in memory is sent to the store
    // as absent.
    return GetStore()->UpdateRemiseVenteD(p->RemiseMontant, p->RemisePourcent, p->VenteDID);
}

}  // namespace metier
