/*
 * Translates between payment modes and the labels shown for them. Label goes from mode to text and
 * Mode goes back, trying the labels before the modes' own texts. Validate refuses labels that
 * would make the way back ambiguous, so Mode relies on labels that have passed it.
 */
#include "core/paiement/paiement.h"

#include "support/utf8.h"

namespace paiement {

namespace {

// The position matters: kReserves[i] takes its custom label from values[i].
const std::array<Mode, 4> kReserves = {kReserve1, kReserve2, kReserve3, kReserve4};

}  // namespace

const std::array<Mode, 8>& AllModes() {
    static const std::array<Mode, 8> modes = {kEspeces,  kCheque,   kCarteBancaire, kAutre,
                                              kReserve1, kReserve2, kReserve3,      kReserve4};
    return modes;
}

std::string Libelles::Label(std::string_view mode) const {
    for (size_t i = 0; i < kReserves.size(); ++i) {
        if (mode == kReserves[i]) {
            const std::string_view trimmed = support::utf8::TrimSpace(values[i]);
            if (!trimmed.empty()) {
                return std::string(trimmed);
            }
        }
    }
    return std::string(mode);
}

std::array<std::string, 8> Libelles::Labels() const {
    std::array<std::string, 8> out;
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = Label(AllModes()[i]);
    }
    return out;
}

support::Result<Mode> Libelles::Mode(std::string_view label) const {
    for (const auto& m : AllModes()) {
        if (Label(m) == label) {
            return m;
        }
    }
    // With "Bon" as the label of "Réservé 1", "Bon" is matched above and "Réservé 1" is still
    // recognised here.
    return StringToMode(label);
}

support::Error Libelles::Validate() const {
    for (size_t r = 0; r < values.size(); ++r) {
        const std::string_view label = support::utf8::TrimSpace(values[r]);
        if (label.empty()) {
            continue;
        }
        // Characters are counted, not bytes: an accented letter such as é takes two bytes in UTF-8
        // but counts once.
        if (support::utf8::Count(label) > static_cast<size_t>(kMaxLibelle)) {
            return support::Errorf("%q : %w", label, ErrLibelleTropLong);
        }
        if (label.find_first_of("<>&\"") != std::string_view::npos) {
            return support::Errorf("%q : %w", label, ErrLibelleCaractere);
        }
        const std::string& own = kReserves[r];
        for (const auto& m : AllModes()) {
            if (m == own) {
                continue;
            }
            // Case is ignored, and a mode's own text stays taken even when a custom label hides
            // it: "autre" is refused because of "Autre".
            if (support::utf8::EqualFold(label, Label(m)) || support::utf8::EqualFold(label, m)) {
                return support::Errorf("%q : %w", label, ErrLibelleDoublon);
            }
        }
    }
    return {};
}

support::Result<Mode> StringToMode(std::string_view t) {
    for (const auto& m : AllModes()) {
        if (m == t) {
            return m;
        }
    }
    return support::Fail(support::Errorf("%s : %w", t, ErrInvalidPaiement));
}

}  // namespace paiement
