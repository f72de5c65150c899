#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/error.h"
#include "support/gofmt.h"

namespace paiement {

// A payment mode, held as its text: one of the eight texts of AllModes().
using Mode = std::string;

inline const Mode kEspeces = "Espèces";
inline const Mode kCheque = "Chèque";
inline const Mode kCarteBancaire = "Carte Bancaire";
inline const Mode kAutre = "Autre";
inline const Mode kReserve1 = "Réservé 1";
inline const Mode kReserve2 = "Réservé 2";
inline const Mode kReserve3 = "Réservé 3";
inline const Mode kReserve4 = "Réservé 4";

// The eight modes, always in this order.
const std::array<Mode, 8>& AllModes();

// One payment of a client.
struct Model {
    paiement::Mode Mode;
    int64_t Montant = 0;  // cents
};

inline constexpr int kMaxLibelle = 15;

inline const support::Error ErrInvalidPaiement = support::Error::New("mode de paiement invalide");
inline const support::Error ErrLibelleTropLong = support::Error::New(
    support::Sprintf("un libellé de mode de paiement ne doit pas dépasser %d caractères", kMaxLibelle));
inline const support::Error ErrLibelleDoublon =
    support::Error::New("deux modes de paiement ne peuvent pas avoir le même libellé");
inline const support::Error ErrLibelleCaractere =
    support::Error::New("un libellé de mode de paiement ne peut pas contenir les caractères < > & \"");

// The custom labels of the four reserved modes ("Réservé 1" .. "Réservé 4"); a
// blank label means the mode shows its own text.
struct Libelles {
    std::array<std::string, 4> values;

    // The display label of a mode.
    std::string Label(std::string_view mode) const;
    // The eight display labels in mode order.
    std::array<std::string, 8> Labels() const;
    // The mode a display label (or a mode's own text) stands for.
    support::Result<paiement::Mode> Mode(std::string_view label) const;
    // Success, or the first problem among the four labels.
    support::Error Validate() const;

    bool operator==(const Libelles&) const = default;
};

// The mode whose own text is t, byte for byte.
support::Result<Mode> StringToMode(std::string_view t);

}  // namespace paiement
