#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/metier/records.h"
#include "support/error.h"

// The data a central-server double serves: a point of sale with its users,
// products, codes, stock, categories, clients, tariffs and tension history.
// Dates are kept as the RFC 3339 texts the server sends.
namespace testsupport::central {

struct Produit {
    int64_t ID = 0;
    int64_t Pdv = 0;
    int64_t CatID = 0;
    std::string Nom;
    bool DlcReq = false;
    bool Tension = false;
    int64_t Unite = 0;
    double PrixVente = 0;      // euros
    double Participation = 0;  // euros
    bool VenduPoids = false;
    int64_t Poids = 0;
    std::string Fourn;
    int64_t FournPart = 0;
    int64_t PartPourcent = 0;
    bool Solidaire = false;
};

struct Stock {
    int64_t ID = 0;
    int64_t ProduitID = 0;
    int64_t Quantite = 0;
    std::string DLC;   // YYYY-MM-DD or empty
    std::string DLUO;  // YYYY-MM-DD or empty
};

struct Client {
    int64_t ID = 0;
    std::string Nom;
    std::string Prenom;
    std::string Email;
    int64_t Solde = 0;  // cents
    std::string Dated;
    std::string Datef;
    int64_t Beneficiaire = 0;
    std::string Organization;
    std::optional<std::string> DernierPassage;  // sent with "Valid" false when absent
    bool Solidaire = false;
    int64_t TauxSolidaire = 0;
    int64_t PdvID = 0;
    std::string Message;
};

struct Tarif {
    int64_t ID = 0;
    int64_t ClientID = 0;
    int64_t CategorieID = 0;
    int64_t Produit = 0;
    int64_t QuantiteMax = 0;
    int64_t Reduc = 0;
    int64_t Nprix = 0;
    std::string Debut;
    std::string Fin;
};

struct Tension {
    int64_t ProduitID = 0;
    std::string Jour;  // RFC 3339
    int64_t QteTotale = 0;
};

// A till user with the password the server accepts for it (User.Password holds
// its MD5 digest, as the reference data carries it).
struct Account {
    metier::User user;
    std::string password;
};

struct Fixture {
    metier::Pdv pdv;
    std::vector<Account> users;
    std::vector<Produit> produits;
    std::vector<metier::Code> codes;
    std::vector<Stock> stocks;
    std::vector<Client> clients;
    std::vector<Tarif> tarifs;
    std::vector<metier::Categorie> categories;
    std::map<int64_t, std::vector<Tension>> tensions;  // by client id

    // The body of "/version".
    std::string latestVersion = "3.6.0";
    // The login token the server hands out and then requires.
    std::string token = "jeton-demo-0001";

    // A small shop: point of sale 1, two users ("marie" / "soleil" and
    // "paul" / "lune"), 300 products with codes, stock and categories, 40
    // clients with tariffs and tension history.
    static Fixture Demo();
    // A shop of the given number of products with 2 codes and 3 stock rows per
    // product, one client per two products and 2 tariffs per client.
    static Fixture Sized(int produits);
    // The demo shop for small sizes, a sized one otherwise.
    static Fixture OfSize(int produits);

    // The JSON body of a reference endpoint ("/pdv", "/user", "/produit", "/codes",
    // "/stock", "/client", "/tarif", "/categories"); empty for another path.
    std::string Render(std::string_view endpoint) const;
    // The tension answer of a client ("[]" when it has none).
    std::string RenderTension(int64_t clientID) const;

    // The whole fixture as one JSON document, and back (a shop kept in a file).
    std::string Dump() const;
    static support::Result<Fixture> Parse(std::string_view text);
};

// The eight reference endpoints.
inline constexpr std::string_view kReferenceEndpoints[] = {"/pdv",   "/user",   "/produit", "/codes",
                                                           "/stock", "/client", "/tarif",   "/categories"};

// The MD5 digest of a text as lower-case hexadecimal.
std::string MD5Hex(std::string_view text);

}  // namespace testsupport::central
