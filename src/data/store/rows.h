#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/error.h"
#include "support/timeutil.h"

namespace store {

// A row of the client table.
struct clientDB {
    int64_t ID = 0;
    std::string Nom;
    std::string Prenom;
    std::string Email;
    int64_t Solde = 0;  // cents
    support::Time Dated;
    support::Time Datef;
    int64_t Beneficiaire = 0;
    std::string Organization;
    std::optional<support::Time> DernierPassage;
    bool Solidaire = false;
    int64_t TauxSolidaire = 0;
    int64_t PdvID = 0;
    std::string Message;
};

// A row of the product table, with the product's stock summed up.
struct produitDB {
    int64_t ID = 0;
    int64_t PdvID = 0;
    std::string Nom;
    int64_t CategorieID = 0;
    double PrixReelEuros = 0;
    double ParticipationEuros = 0;
    bool VenduPoids = false;
    int64_t Poids = 0;
    bool DlcReq = false;
    bool SousTension = false;
    int64_t PartPourcent = 0;
    bool Solidaire = false;
    int64_t Unite = 0;
    std::string Fourn;
    int64_t FournPart = 0;
    int64_t Stock = 0;
    std::optional<std::string> RawDLC;
    std::optional<std::string> RawDLUO;
};

// Euros to cents through the amount's shortest decimal text: at most two
// decimals, else "format incorrect".
support::Result<int64_t> EurosToCentimes(double euros);

// A stored stock date ("YYYY-MM-DD..." ) as DD/MM/YYYY; empty when the text does
// not begin with such a date.
std::string StockDate(std::string_view raw);

}  // namespace store
