#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/error.h"
#include "support/timeutil.h"

namespace client {

// One personal tariff of a client, as the server sends it and the local table
// `tarif` keeps it.
struct Tarif {
    int64_t ID = 0;
    int64_t ClientID = 0;
    int64_t CategorieID = 0;  // category covered with its subtree, when Produit is 0
    int64_t Produit = 0;      // the one product covered, or 0 for a category tariff
    int64_t QuantiteMax = 0;  // quota still open (grams or units); 0 means no quota
    int64_t Reduc = 0;        // percentage of the real price the client pays
    int64_t Nprix = 0;        // stored and carried; no rule reads it
    support::Time Debut;      // first day of validity
    support::Time Fin;        // last day of validity
    bool Supprime = false;    // withdrawn or quota used up; never read from or written to JSON
};

// A percentage that a rule applies to a real price (a tariff's Reduc, a client's
// solidarity rate) lies from 0 to 100.
inline const support::Error ErrPourcentHorsLimites = support::Error::New("pourcentage hors limites (0 à 100)");

// Success for a percentage from 0 to 100; otherwise "%s : %w" with the field's
// name and ErrPourcentHorsLimites.
support::Error CheckPourcent(std::string_view field, int64_t value);

// The first character of s as a text of its own ("" for "", the single byte when
// s does not start with valid UTF-8).
std::string Initiale(std::string_view s);

}  // namespace client
