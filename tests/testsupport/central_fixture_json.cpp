// The whole fixture as one JSON document, so that a shop can be saved to a file
// and served again by a later run (the demo server keeps its shop this way).
#include <nlohmann/json.hpp>

#include "support/gofmt.h"
#include "testsupport/central_fixture.h"

namespace metier {

// A key missing from the text leaves the member at its default-constructed value, so a file saved
// before a member was added still loads. The JSON key is the member's own name: renaming a member
// changes the format, and the value saved under the old name is then silently ignored. The macros
// stand in the namespace of their types because the library finds the generated functions by
// argument-dependent lookup.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Pdv, ID, Nom, Ligne1, Ligne2, CP, Ville, Tel, Mail, Bloque, Attente,
                                                Mixte, LastTicket, MpR1, MpR2, MpR3, MpR4, Regroupe)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(User, ID, Login, Password, PdvID, Nom, Prenom)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Code, Value, ProduitID)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Categorie, ID, Libelle, ParentID, Stats)

}  // namespace metier

namespace testsupport::central {

NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Produit, ID, Pdv, CatID, Nom, DlcReq, Tension, Unite, PrixVente,
                                                Participation, VenduPoids, Poids, Fourn, FournPart, PartPourcent,
                                                Solidaire)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Stock, ID, ProduitID, Quantite, DLC, DLUO)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Tarif, ID, ClientID, CategorieID, Produit, QuantiteMax, Reduc, Nprix,
                                                Debut, Fin)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Tension, ProduitID, Jour, QteTotale)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Account, user, password)

// The last visit is optional: absent stays absent (null in the file).
void to_json(nlohmann::json& j, const Client& c) {
    // Both branches of the DernierPassage choice are spelled as nlohmann::json because a
    // conditional expression needs one common type; the default-constructed one is null.
    j = nlohmann::json{{"ID", c.ID},
                       {"Nom", c.Nom},
                       {"Prenom", c.Prenom},
                       {"Email", c.Email},
                       {"Solde", c.Solde},
                       {"Dated", c.Dated},
                       {"Datef", c.Datef},
                       {"Beneficiaire", c.Beneficiaire},
                       {"Organization", c.Organization},
                       {"DernierPassage", c.DernierPassage ? nlohmann::json(*c.DernierPassage) : nlohmann::json()},
                       {"Solidaire", c.Solidaire},
                       {"TauxSolidaire", c.TauxSolidaire},
                       {"PdvID", c.PdvID},
                       {"Message", c.Message}};
}

// Stricter than the macro-generated readers: at() throws on a missing key, so one incomplete
// client makes Parse reject the whole document. A member added here with at() makes files written
// earlier unreadable.
void from_json(const nlohmann::json& j, Client& c) {
    c.ID = j.at("ID").get<int64_t>();
    c.Nom = j.at("Nom").get<std::string>();
    c.Prenom = j.at("Prenom").get<std::string>();
    c.Email = j.at("Email").get<std::string>();
    c.Solde = j.at("Solde").get<int64_t>();
    c.Dated = j.at("Dated").get<std::string>();
    c.Datef = j.at("Datef").get<std::string>();
    c.Beneficiaire = j.at("Beneficiaire").get<int64_t>();
    c.Organization = j.at("Organization").get<std::string>();
    // The key itself must be present even for a client without a visit; null is what stands for
    // "none".
    const auto& dp = j.at("DernierPassage");
    c.DernierPassage = dp.is_null() ? std::nullopt : std::optional<std::string>(dp.get<std::string>());
    c.Solidaire = j.at("Solidaire").get<bool>();
    c.TauxSolidaire = j.at("TauxSolidaire").get<int64_t>();
    c.PdvID = j.at("PdvID").get<int64_t>();
    c.Message = j.at("Message").get<std::string>();
}

// The top-level keys must stay in step with Parse, which requires every one of them.
std::string Fixture::Dump() const {
    nlohmann::json j;
    j["pdv"] = pdv;
    j["users"] = users;
    j["produits"] = produits;
    j["codes"] = codes;
    j["stocks"] = stocks;
    j["clients"] = clients;
    j["tarifs"] = tarifs;
    j["categories"] = categories;
    // Started as an explicit object so that a fixture without tensions is written as {} and not as
    // null.
    nlohmann::json tension = nlohmann::json::object();
    for (const auto& [client, list] : tensions) {
        // JSON object keys are strings, so the numeric client id is written as text: 42 becomes
        // "42", and Parse turns it back.
        tension[std::to_string(client)] = list;
    }
    j["tensions"] = std::move(tension);
    j["latestVersion"] = latestVersion;
    j["token"] = token;
    return j.dump(1);
}

// Reads what Dump wrote. The fixture is built in a local, so a failure halfway gives the caller an
// error and no partly filled fixture.
support::Result<Fixture> Fixture::Parse(std::string_view text) {
    try {
        const nlohmann::json j = nlohmann::json::parse(text);
        Fixture f;
        j.at("pdv").get_to(f.pdv);
        j.at("users").get_to(f.users);
        j.at("produits").get_to(f.produits);
        j.at("codes").get_to(f.codes);
        j.at("stocks").get_to(f.stocks);
        j.at("clients").get_to(f.clients);
        j.at("tarifs").get_to(f.tarifs);
        j.at("categories").get_to(f.categories);
        for (const auto& [client, list] : j.at("tensions").items()) {
            // A key that does not start with a number makes stoll throw, which ends in the same
            // error as malformed JSON.
            f.tensions[std::stoll(client)] = list.get<std::vector<Tension>>();
        }
        j.at("latestVersion").get_to(f.latestVersion);
        j.at("token").get_to(f.token);
        return f;
    } catch (const std::exception& e) {
        // Syntax errors, missing keys, wrong types and bad client ids all derive from
        // std::exception and are reported here with their own text.
        return support::Fail(support::Errorf("shop file: %s", e.what()));
    }
}

}  // namespace testsupport::central
