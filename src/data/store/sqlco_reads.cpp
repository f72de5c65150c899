// Reads of the reference data: users, points of sale, clients and their
// tariffs, products with their stock, categories; and the two client updates.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "core/metier/errors.h"
#include "data/store/query.h"
#include "data/store/rows.h"
#include "data/store/sqlco.h"
#include "support/gofmt.h"
#include "support/log.h"

namespace store {

using sql::Col;
using support::Error;
using support::Errorf;
using support::Result;

namespace {

// Prints the fixed error and its cause on standard output.
void PrintFailure(const Error& fixed, const Error& cause) {
    // The cause can be empty: GetClient gets here with no error when the row was read but its name
    // is empty. The fixed message then stands alone.
    if (cause) {
        support::log::Stdout(support::Sprintf("%v %v", fixed, cause));
    } else {
        support::log::Stdout(fixed.message());
    }
}

// Empty text is refused by the final test; the loop alone would accept it. One sign, space or
// letter refuses the whole text, and StockDate relies on this for the three parts of a date.
bool IsDigits(std::string_view s) {
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return !s.empty();
}

// Both queries of GetPdvByID select this list and ScanPdvBase reads it back. A column added here
// needs its Col there, and must exist in older tables too, since the fallback query has nothing
// else to fall back on.
constexpr std::string_view kPdvColumns =
    "pv_id, pv_nom, pv_ligne1, pv_ligne2, pv_cp, pv_ville, pv_tel, pv_email, pv_bloque, pv_attente, pv_mixte, "
    "pv_ticket";

// Reads the columns that old and new tables share. For a new table GetPdvByID follows it with a
// second Scan on the same row; for an older one this is the whole read.
Error ScanPdvBase(const sql::Stmt& st, metier::Pdv& p) {
    return st.Scan(Col("pv_id", p.ID), Col("pv_nom", p.Nom), Col("pv_ligne1", p.Ligne1), Col("pv_ligne2", p.Ligne2),
                   Col("pv_cp", p.CP), Col("pv_ville", p.Ville), Col("pv_tel", p.Tel), Col("pv_email", p.Mail),
                   Col("pv_bloque", p.Bloque), Col("pv_attente", p.Attente), Col("pv_mixte", p.Mixte),
                   Col("pv_ticket", p.LastTicket));
}

// The reads that other reads make work on the connection their caller leased,
// inside the caller's read transaction: one operation sees one snapshot of one
// database, even while test mode replaces the handle.
Result<std::vector<client::Tarif>> ClientTarifs(sql::Conn& db, int64_t clientID) {
    // The names given to Columns and the fields given to Scan pair up by position, so a new column
    // goes at the same place in both and into the SELECT. The query filters on the client alone:
    // expired tariffs and those marked deleted come back too, and the reader must look at Debut,
    // Fin and Supprime.
    auto out = QueryAll<client::Tarif>(
        db,
        "SELECT t_id, t_client, t_cat, t_produit, t_qtemax, t_reduc, t_nprix, t_debut, t_fin, t_supprime FROM tarif "
        "WHERE t_client = ? ORDER BY t_client DESC, t_cat DESC, t_produit DESC",
        {clientID},
        [cols = sql::Columns("t_id", "t_client", "t_cat", "t_produit", "t_qtemax", "t_reduc", "t_nprix", "t_debut",
                             "t_fin", "t_supprime")](const sql::Stmt& st, client::Tarif& t) mutable {
            if (auto err = cols.Scan(st, t.ID, t.ClientID, t.CategorieID, t.Produit, t.QuantiteMax, t.Reduc, t.Nprix,
                                     t.Debut, t.Fin, t.Supprime)) {
                return err;
            }
            // A percentage that fails the check is returned like a failed scan, so a bad t_reduc
            // makes the read fail instead of reaching a price calculation.
            return client::CheckPourcent("t_reduc", t.Reduc);
        });
    // The cause is printed here and then dropped: callers receive the fixed error alone. GetClient
    // can therefore pass that error on without printing it again.
    if (!out) {
        PrintFailure(ErrGetTarifs, out.error());
        return support::Fail(ErrGetTarifs);
    }
    return out;
}

// A missing row gives ErrNoCategorie alone. Another read failure gives it as well, with the cause
// added as text by %v, so testing for ErrNoCategorie does not by itself prove that the category is
// absent.
Result<std::string> CategoryName(sql::Conn& db, int64_t categorieID) {
    std::string name;
    Error err = QueryRow(db, "SELECT cat_libelle FROM categories WHERE cat_id = ?", {categorieID},
                         [&](const sql::Stmt& st) { return st.Scan(Col("cat_libelle", name)); });
    if (err.Is(sql::ErrNoRows)) {
        return support::Fail(ErrNoCategorie);
    }
    if (err) {
        return support::Fail(Errorf("%w: %v", ErrNoCategorie, err));
    }
    return name;
}

// Builds a product from two reads, the product row and then its category name, which is why both
// callers run it inside a read transaction. The row goes through produitDB first, because prices
// in euros and raw dates need converting. The code is not looked up or checked here, just copied
// into the result.
Result<metier::Produit> Produit(sql::Conn& db, int64_t produitID, int64_t pdvID, const std::string& code) {
    produitDB r;
    // The stock figures are sub-selects, so a product without stock rows still returns its row:
    // the sum falls back to 0, while both MIN values are NULL. With dates written year first, MIN
    // on text gives the earliest one. The filter on p_pdv makes a product of another point of sale
    // count as not found.
    Error err = QueryRow(db,
                         "SELECT p_id, p_pdv, p_libelle, p_famille, p_prix_vente, p_participation, p_vendupoids, "
                         "p_poids, p_dlc_req, p_tension, p_partpourcent, p_solidaire, "
                         "(SELECT COALESCE(SUM(s_qte), 0) FROM stock WHERE s_produit = p_id) AS s_qte, "
                         "(SELECT MIN(s_dlc) FROM stock WHERE s_produit = p_id) AS s_dlc, "
                         "(SELECT MIN(s_dluo) FROM stock WHERE s_produit = p_id) AS s_dluo "
                         "FROM produit WHERE p_pdv = ? AND p_id = ? LIMIT 1",
                         {pdvID, produitID}, [&](const sql::Stmt& st) {
                             return st.Scan(Col("p_id", r.ID), Col("p_pdv", r.PdvID), Col("p_libelle", r.Nom),
                                            Col("p_famille", r.CategorieID), Col("p_prix_vente", r.PrixReelEuros),
                                            Col("p_participation", r.ParticipationEuros),
                                            Col("p_vendupoids", r.VenduPoids), Col("p_poids", r.Poids),
                                            Col("p_dlc_req", r.DlcReq), Col("p_tension", r.SousTension),
                                            Col("p_partpourcent", r.PartPourcent), Col("p_solidaire", r.Solidaire),
                                            Col("s_qte", r.Stock), Col("s_dlc", r.RawDLC), Col("s_dluo", r.RawDLUO));
                         });
    if (err.Is(sql::ErrNoRows)) {
        return support::Fail(metier::ErrNoProduit);
    }
    if (err) {
        return support::Fail(Errorf("%w: %w", ErrGetProduits, err));
    }

    // The category is required: if its name cannot be read, the whole product read fails with the
    // category's error, not with ErrGetProduits.
    auto categorie = CategoryName(db, r.CategorieID);
    if (!categorie) {
        return support::Fail(categorie.error());
    }
    // A price that is not a whole number of cents fails the read rather than being rounded. The
    // conversion error goes to the caller unwrapped.
    auto prix = EurosToCentimes(r.PrixReelEuros);
    if (!prix) {
        return support::Fail(prix.error());
    }
    auto participation = EurosToCentimes(r.ParticipationEuros);
    if (!participation) {
        return support::Fail(participation.error());
    }
    metier::Produit p;
    p.ID = r.ID;
    p.PdvID = r.PdvID;
    p.Code = code;
    p.Nom = r.Nom;
    // One unit is the starting quantity; the quantity held in stock travels separately in Stock.
    p.Quantite = 1;
    p.CategorieID = r.CategorieID;
    p.Categorie = std::move(*categorie);
    p.PrixReelCentimes = *prix;
    p.ParticipationCentimes = *participation;
    p.DlcReq = r.DlcReq;
    p.SousTension = r.SousTension;
    // RawDLC is unset when no stock row has a date, so it must be tested before it is
    // dereferenced. An absent date and one that StockDate cannot read both end as empty text.
    p.DLC = r.RawDLC ? StockDate(*r.RawDLC) : std::string();
    p.DLUO = r.RawDLUO ? StockDate(*r.RawDLUO) : std::string();
    p.VenduPoids = r.VenduPoids;
    p.PartPourcent = r.PartPourcent;
    p.Poids = r.Poids;
    p.Stock = r.Stock;
    p.Solidaire = r.Solidaire;
    return p;
}

// Fills the caller's clientDB and leaves ErrNoRows as it is, so that GetClient can tell an unknown
// client from a failed read. A client attached to another point of sale matches no row and counts
// as unknown.
Error ReadClient(sql::Conn& db, int64_t clientID, int64_t pdvID, clientDB& c) {
    return QueryRow(
        db,
        "SELECT c_id, c_nom, c_prenom, c_email, c_solde, c_dated, c_datef, c_beneficiaire, c_org, "
        "c_dernpass, c_solidaire, c_taux_solidaire, c_pdv, c_message FROM client "
        "WHERE c_id = ? AND c_pdv = ?",
        {clientID, pdvID}, [&](const sql::Stmt& st) {
            if (auto err = st.Scan(Col("c_id", c.ID), Col("c_nom", c.Nom), Col("c_prenom", c.Prenom),
                                   Col("c_email", c.Email), Col("c_solde", c.Solde), Col("c_dated", c.Dated),
                                   Col("c_datef", c.Datef), Col("c_beneficiaire", c.Beneficiaire),
                                   Col("c_org", c.Organization), Col("c_dernpass", c.DernierPassage),
                                   Col("c_solidaire", c.Solidaire), Col("c_taux_solidaire", c.TauxSolidaire),
                                   Col("c_pdv", c.PdvID), Col("c_message", c.Message))) {
                return err;
            }
            return client::CheckPourcent("c_taux_solidaire", c.TauxSolidaire);
        });
}

}  // namespace

Result<int64_t> EurosToCentimes(double euros) {
    // A whole number of cents below a million euros: its text of two
    // decimals at most reads back as the same double, so the shortest text
    // has those digits, and the cents are the number.
    if (std::fabs(euros) < 1e6) {
        // Rounding is needed because the product can fall just short: 0.29 * 100 gives
        // 28.999999999999996, which becomes 29, and 29 / 100 equals 0.29 again. For 1.005 the
        // result is 100, and 1.00 differs from 1.005, so the value goes on to the text path.
        const auto cents = static_cast<int64_t>(std::llround(euros * 100));
        if (static_cast<double>(cents) / 100 == euros) {
            return cents;
        }
    }
    const std::string text = support::FormatFloatShortest(euros);
    std::string joined;
    // The cents are formed by removing the dot and padding to two decimals, with no arithmetic on
    // the double: "1234567.5" becomes "123456750", and "1234567" becomes "123456700".
    const size_t dot = text.find('.');
    if (dot == std::string::npos) {
        joined = text + "00";
    } else {
        const std::string_view whole = std::string_view(text).substr(0, dot);
        const std::string_view decimals = std::string_view(text).substr(dot + 1);
        if (decimals.size() == 2) {
            joined = std::string(whole) + std::string(decimals);
        } else if (decimals.size() == 1) {
            joined = std::string(whole) + std::string(decimals) + "0";
        } else {
            // Three decimals or more are refused, not rounded: 1.005 ends here.
            return support::Fail(Error::Wrap("format incorrect", {}));
        }
    }
    int64_t cents = 0;
    const char* first = joined.data();
    const char* last = joined.data() + joined.size();
    auto [p, ec] = std::from_chars(first, last, cents);
    // Too many digits for an int64_t is reported apart from bad syntax.
    if (ec == std::errc::result_out_of_range) {
        return support::Fail(Errorf("parsing %q: value out of range", joined));
    }
    // from_chars succeeds as soon as it has read some digits, so the end must be checked too. A
    // text "1e+21" would become "1e+2100", read as 1 with the rest left over, and is refused here.
    if (ec != std::errc() || p != last) {
        return support::Fail(Errorf("parsing %q: invalid syntax", joined));
    }
    return cents;
}

// Turns a date written year first into day/month/year and ignores what follows the tenth
// character: "2024-03-15 00:00:00" gives "15/03/2024". Text of another shape gives an empty
// string, not an error.
std::string StockDate(std::string_view raw) {
    // The length test must come first: the indexes and substr calls after it reach up to the tenth
    // character.
    if (raw.size() < 10 || raw[4] != '-' || raw[7] != '-' || !IsDigits(raw.substr(0, 4)) ||
        !IsDigits(raw.substr(5, 2)) || !IsDigits(raw.substr(8, 2))) {
        return {};
    }
    std::string out;
    out.reserve(10);
    out.append(raw.substr(8, 2)).append("/").append(raw.substr(5, 2)).append("/").append(raw.substr(0, 4));
    return out;
}

Result<metier::User> Sqlco::Authenticate(const std::string& login, const std::string& /*password*/) {
    metier::User u;
    Error err =
        QueryRow(Handle(), "SELECT u_id, u_pdv, u_login, u_pass, u_nom, u_prenom FROM utilisateur WHERE u_login = ?",
                 {login}, [&](const sql::Stmt& st) {
                     return st.Scan(Col("u_id", u.ID), Col("u_pdv", u.PdvID), Col("u_login", u.Login),
                                    Col("u_pass", u.Password), Col("u_nom", u.Nom), Col("u_prenom", u.Prenom));
                 });
    // An unknown login gives ErrNoUser alone. Other failures wrap both ErrGetUser and the cause,
    // so a caller can test for either.
    if (err.Is(sql::ErrNoRows)) {
        return support::Fail(ErrNoUser);
    }
    if (err) {
        return support::Fail(Errorf("%w : %w", ErrGetUser, err));
    }
    return u;
}

// Tries the full column list first and falls back to the shared columns if the table lacks some.
// Failures, an unknown point of sale included, are logged with their cause and returned as the
// fixed ErrGetPdv.
Result<metier::Pdv> Sqlco::GetPdvByID(int64_t pdvID) {
    metier::Pdv p;
    // The lease keeps both attempts on one connection, hence on one database, even if the handle
    // is replaced between them.
    auto lease = Lease(Handle());
    if (!lease) {
        support::log::Printf("%v %v", ErrGetPdv, lease.error());
        return support::Fail(ErrGetPdv);
    }
    sql::Conn& db = **lease;
    Error err = QueryRow(db,
                         std::string("SELECT ") + std::string(kPdvColumns) +
                             ", pv_mpr1, pv_mpr2, pv_mpr3, pv_mpr4, pv_regroupe FROM pdv WHERE pv_id = ?",
                         {pdvID}, [&](const sql::Stmt& st) {
                             if (auto e = ScanPdvBase(st, p)) {
                                 return e;
                             }
                             return st.Scan(Col("pv_mpr1", p.MpR1), Col("pv_mpr2", p.MpR2), Col("pv_mpr3", p.MpR3),
                                            Col("pv_mpr4", p.MpR4), Col("pv_regroupe", p.Regroupe));
                         });
    // A table made by an older schema has neither the labels nor the grouping flag.
    if (err && err.message().find("no such column") != std::string::npos) {
        // Starts again from a blank record so that nothing of the first attempt remains; the
        // labels and the grouping flag then keep their default values.
        p = metier::Pdv{};
        err = QueryRow(db, std::string("SELECT ") + std::string(kPdvColumns) + " FROM pdv WHERE pv_id = ?", {pdvID},
                       [&](const sql::Stmt& st) { return ScanPdvBase(st, p); });
    }
    if (err) {
        support::log::Printf("%v %v", ErrGetPdv, err);
        return support::Fail(ErrGetPdv);
    }
    return p;
}

// Reads the client and its tariffs in one read transaction, then copies the row into the public
// type. An unknown client gives ErrorNoClient; a failed read or an empty name gives
// ErrorGetClient.
Result<metier::Client> Sqlco::GetClient(int64_t clientID, int64_t pdvID) {
    clientDB c;
    auto lease = Lease(Handle());
    if (!lease) {
        PrintFailure(ErrorGetClient, lease.error());
        return support::Fail(ErrorGetClient);
    }
    sql::Conn& db = **lease;
    // Starts as a successful empty list, so that skipping the tariff read is not taken for a
    // failure of it.
    Result<std::vector<client::Tarif>> tarifs = std::vector<client::Tarif>();
    Error err = db.ReadTx([&](sql::Conn&) -> Error {
        Error e = ReadClient(db, clientID, pdvID, c);
        // The tariffs are read only for a client that will be returned. Their failure stays in
        // tarifs instead of becoming the transaction's error, so it can be reported below as
        // ErrGetTarifs, not as a failed client read.
        if (!e && !c.Nom.empty()) {
            tarifs = ClientTarifs(db, c.ID);
        }
        return e;
    });
    if (err.Is(sql::ErrNoRows)) {
        return support::Fail(ErrorNoClient);
    }
    // An empty name counts as a failed read even though the query succeeded; err is then empty and
    // the fixed message is printed alone.
    if (err || c.Nom.empty()) {
        PrintFailure(ErrorGetClient, err);
        return support::Fail(ErrorGetClient);
    }
    if (!tarifs) {
        return support::Fail(tarifs.error());
    }
    metier::Client out;
    out.ID = c.ID;
    out.Nom = std::move(c.Nom);
    out.Prenom = std::move(c.Prenom);
    out.Email = std::move(c.Email);
    out.Solde = c.Solde;
    out.Dated = c.Dated;
    out.Datef = c.Datef;
    out.Beneficiaire = c.Beneficiaire;
    out.Organization = std::move(c.Organization);
    // A client who has no recorded visit keeps the default text; there is no date to format.
    if (c.DernierPassage) {
        out.DernierPassage = support::FormatDate(*c.DernierPassage, support::DateLayout::DotsYY);
    }
    out.Solidaire = c.Solidaire;
    out.TauxSolidaire = c.TauxSolidaire;
    out.PdvID = c.PdvID;
    out.Message = std::move(c.Message);
    out.Tarifs = std::move(*tarifs);
    return out;
}

Result<std::vector<client::Tarif>> Sqlco::GetClientTarifs(int64_t clientID) {
    auto lease = Lease(Handle());
    if (!lease) {
        PrintFailure(ErrGetTarifs, lease.error());
        return support::Fail(ErrGetTarifs);
    }
    return ClientTarifs(**lease, clientID);
}

// Writes the new balance as given, without adding it to the old one, so the caller must have
// computed the final amount. The last visit is updated by the same statement: the two change
// together or not at all.
Error Sqlco::UpdateClient(int64_t clientID, int64_t pdvID, int64_t solde) {
    // Taken once and bound twice, so the time compared is exactly the time stored.
    const support::Time now = support::Now();
    auto db = Handle();
    // The CASE lets the last visit move forward and not back: with 10:00 stored and a clock at
    // 09:58, 10:00 stays, while a NULL takes the current time. The five values follow the order of
    // the question marks.
    Error err = db ? (*db)->Exec(
                         "UPDATE client SET c_solde = ?, c_dernpass = CASE WHEN c_dernpass IS NULL OR "
                         "c_dernpass < ? THEN ? ELSE c_dernpass END WHERE c_id = ? AND c_pdv = ?",
                         {solde, now, now, clientID, pdvID})
                   : db.error();
    if (err) {
        PrintFailure(ErrUpdateClient, err);
        return ErrUpdateClient;
    }
    return {};
}

// Changes the local row and nothing else. PutClientEmail sends the change to the server, and
// neither method calls the other.
Error Sqlco::UpdateEmailClient(int64_t clientID, const std::string& email) {
    auto db = Handle();
    Error err = db ? (*db)->Exec("UPDATE client SET c_email = ? WHERE c_id = ?", {email, clientID}) : db.error();
    if (err) {
        PrintFailure(ErrUpdateEmailClient, err);
        return ErrUpdateEmailClient;
    }
    return {};
}

// Resolves the code to a product id, then reads that product, both in one read transaction, so the
// product cannot change or vanish between the two steps.
Result<metier::Produit> Sqlco::GetProduitByCode(const std::string& code, int64_t pdvID) {
    auto lease = Lease(Handle());
    if (!lease) {
        return support::Fail(Errorf("%w: %w", ErrGetProduits, lease.error()));
    }
    sql::Conn& db = **lease;
    // The outcome travels in out and the lambda returns no error of its own. An error from ReadTx
    // therefore concerns the transaction itself, and it replaces whatever out holds.
    Result<metier::Produit> out = support::Fail(metier::ErrNoProduit);
    Error err = db.ReadTx([&](sql::Conn&) -> Error {
        int64_t produitID = 0;
        // The code is searched without regard to pdvID; Produit applies that filter. A known code
        // whose product belongs to another point of sale thus also ends as ErrNoProduit.
        Error e = QueryRow(db, "SELECT cod_prod FROM code WHERE cod_value = ? LIMIT 1", {code},
                           [&](const sql::Stmt& st) { return st.Scan(Col("cod_prod", produitID)); });
        if (e.Is(sql::ErrNoRows)) {
            out = support::Fail(metier::ErrNoProduit);
            return {};
        }
        if (e) {
            out = support::Fail(Errorf("%w: %w", ErrGetProduits, e));
            return {};
        }
        out = Produit(db, produitID, pdvID, code);
        return {};
    });
    if (err) {
        return support::Fail(Errorf("%w: %w", ErrGetProduits, err));
    }
    return out;
}

// Like GetProduitByCode without the code lookup. The transaction is still needed because Produit
// reads the product and its category name in separate statements.
Result<metier::Produit> Sqlco::GetProduit(int64_t produitID, int64_t pdvID, const std::string& code) {
    auto lease = Lease(Handle());
    if (!lease) {
        return support::Fail(Errorf("%w: %w", ErrGetProduits, lease.error()));
    }
    sql::Conn& db = **lease;
    Result<metier::Produit> out = support::Fail(metier::ErrNoProduit);
    Error err = db.ReadTx([&](sql::Conn&) -> Error {
        out = Produit(db, produitID, pdvID, code);
        return {};
    });
    if (err) {
        return support::Fail(Errorf("%w: %w", ErrGetProduits, err));
    }
    return out;
}

Result<std::vector<categorie::Categorie>> Sqlco::GetCategories() {
    // A NULL label becomes empty text and a NULL parent becomes 0, the value GetParentCategories
    // treats as the top. A single statement needs no lease or transaction to be consistent.
    auto out = QueryAll<categorie::Categorie>(
        Handle(),
        "SELECT cat_id, COALESCE(cat_libelle, '') AS cat_libelle, COALESCE(cat_pid, 0) AS cat_pid FROM categories", {},
        [cols = sql::Columns("cat_id", "cat_libelle", "cat_pid")](const sql::Stmt& st,
                                                                  categorie::Categorie& c) mutable {
            return cols.Scan(st, c.ID, c.Libelle, c.ParentID);
        });
    if (!out) {
        return support::Fail(Errorf("%w: %v", ErrGetCategories, out.error()));
    }
    return out;
}

Result<std::string> Sqlco::GetCategoryName(int64_t categorieID) {
    auto lease = Lease(Handle());
    if (!lease) {
        return support::Fail(Errorf("%w: %v", ErrNoCategorie, lease.error()));
    }
    return CategoryName(**lease, categorieID);
}

// Returns the ancestors from nearest to farthest, without the starting category unless a cycle
// leads back to it. With 12 under 5, 5 under 2 and 2 at the top, the result is 5, 2, 0. Category 0
// has nothing above it and gives an empty list without touching the database.
Result<std::vector<int64_t>> Sqlco::GetParentCategories(int64_t categorieID) {
    if (categorieID == 0) {
        return std::vector<int64_t>();
    }
    auto lease = Lease(Handle());
    if (!lease) {
        return support::Fail(Errorf("%w: %v", ErrGetParents, lease.error()));
    }
    // A walk up the tree, one point read per level: each parent met is kept
    // once, in the order met; the walk ends at the top (parent 0), at a
    // missing or NULL parent, or at a parent already met (a cycle).
    std::vector<int64_t> out;
    Error err = (*lease)->ReadTx([&](sql::Conn& db) -> Error {
        // One statement for every level.
        auto st = db.Cached("SELECT cat_pid FROM categories WHERE cat_id = ?");
        if (!st) {
            return st.error();
        }
        int64_t id = categorieID;
        for (;;) {
            if (auto e = (*st)->BindAll({id})) {
                return e;
            }
            auto row = (*st)->Step();
            if (!row) {
                return row.error();
            }
            // No row for this id: the chain is broken here, and the ancestors already gathered are
            // returned as a success.
            if (!*row) {
                return {};
            }
            std::optional<int64_t> parent;
            if (auto e = (*st)->Read(0, parent)) {
                return e;
            }
            // This test guarantees an end. If 3 has parent 4 and 4 has parent 3, a walk from 3
            // collects 4, then 3, then meets 4 again and stops.
            if (!parent || std::ranges::find(out, *parent) != out.end()) {
                return {};
            }
            // Added before the test for the top, so the closing 0 is part of the result.
            out.push_back(*parent);
            if (*parent == 0) {
                return {};
            }
            id = *parent;
        }
    });
    // A failure on one level discards the ancestors already gathered: callers get a full walk or
    // an error.
    if (err) {
        return support::Fail(Errorf("%w: %v", ErrGetParents, err));
    }
    return out;
}

}  // namespace store
