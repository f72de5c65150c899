// The reference answers: their decoding into rows and the statements that
// write them, one family member per endpoint.
#include "data/store/refresh.h"
#include "data/store/rows_decoder.h"
#include "support/gofmt.h"

namespace store {

// simdjson may read up to SIMDJSON_PADDING bytes past the end of the text it parses. Spool::Take
// reserves kAnswerSpareBytes of room after each answer, so the build stops here if that room ever
// becomes smaller than the parser needs.
static_assert(kAnswerSpareBytes >= simdjson::SIMDJSON_PADDING);

using jsonrows::Get;
using jsonrows::Scalar;
using support::Error;
using support::Errorf;

namespace {

// The empty state of the specs whose values go straight into the row, with nothing to hold back
// until the end of the record.
struct NoState {};

// The common part of the specs of records without nested objects.
template <class R>
struct FlatSpec {
    using Row = R;
    using State = NoState;
    // No field of a flat record is an object, so the three members below are inert: -1 is no valid
    // key index, and SetNested leaves the row alone. A spec with an object field must supply its
    // own set, as ClientSpec does.
    static bool Nested(int) { return false; }
    static int NestedKey(int, std::string_view) { return -1; }
    static Error SetNested(Row&, State&, int, int, const Scalar&, const jsonrows::Loc&) { return {}; }
    static void Finish(Row&, State&) {}
};

// The case numbers in Set are positions in kKeys, and the two must change together. "Ticket" is
// the twelfth key, so index 11, and lands in LastTicket; "Regroupe", the last, is index 16 and is
// taken by the default. A key inserted in the middle shifts every case after it.
struct PdvSpec : FlatSpec<metier::Pdv> {
    static constexpr std::string_view kType = "Pdv";
    static constexpr std::string_view kKeys[] = {"ID",   "Nom",  "Ligne1", "Ligne2",  "CP",      "Ville",
                                                 "Tel",  "Mail", "Bloque", "Attente", "Mixte",   "Ticket",
                                                 "MpR1", "MpR2", "MpR3",   "MpR4",    "Regroupe"};
    static Error Set(Row& r, State&, int f, const Scalar& v, const jsonrows::Loc& w) {
        switch (f) {
            case 0: return Get(v, r.ID, w);
            case 1: return Get(v, r.Nom, w);
            case 2: return Get(v, r.Ligne1, w);
            case 3: return Get(v, r.Ligne2, w);
            case 4: return Get(v, r.CP, w);
            case 5: return Get(v, r.Ville, w);
            case 6: return Get(v, r.Tel, w);
            case 7: return Get(v, r.Mail, w);
            case 8: return Get(v, r.Bloque, w);
            case 9: return Get(v, r.Attente, w);
            case 10: return Get(v, r.Mixte, w);
            case 11: return Get(v, r.LastTicket, w);
            case 12: return Get(v, r.MpR1, w);
            case 13: return Get(v, r.MpR2, w);
            case 14: return Get(v, r.MpR3, w);
            case 15: return Get(v, r.MpR4, w);
            default: return Get(v, r.Regroupe, w);
        }
    }
};

// "Pdv" at index 1 fills PdvID. The default stands for index 5, "Prenom", so a key added at the
// end of kKeys needs a case of its own, or its value would be read into Prenom.
struct UserSpec : FlatSpec<metier::User> {
    static constexpr std::string_view kType = "User";
    static constexpr std::string_view kKeys[] = {"Id", "Pdv", "Login", "Password", "Nom", "Prenom"};
    static Error Set(Row& r, State&, int f, const Scalar& v, const jsonrows::Loc& w) {
        switch (f) {
            case 0: return Get(v, r.ID, w);
            case 1: return Get(v, r.PdvID, w);
            case 2: return Get(v, r.Login, w);
            case 3: return Get(v, r.Password, w);
            case 4: return Get(v, r.Nom, w);
            default: return Get(v, r.Prenom, w);
        }
    }
};

// Several keys differ from the members they fill: "Pdv" goes to PdvID, "CatID" to CategorieID,
// "Tension" to SousTension, "PrixVente" to PrixReelEuros and "Participation" to
// ParticipationEuros. Only the position in kKeys ties one to the other.
struct ProduitSpec : FlatSpec<produitDB> {
    static constexpr std::string_view kType = "produitDB";
    static constexpr std::string_view kKeys[] = {"ID",      "Pdv",   "CatID",     "Nom",           "DlcReq",
                                                 "Tension", "Unite", "PrixVente", "Participation", "VenduPoids",
                                                 "Poids",   "Fourn", "FournPart", "PartPourcent",  "Solidaire"};
    static Error Set(Row& r, State&, int f, const Scalar& v, const jsonrows::Loc& w) {
        switch (f) {
            case 0: return Get(v, r.ID, w);
            case 1: return Get(v, r.PdvID, w);
            case 2: return Get(v, r.CategorieID, w);
            case 3: return Get(v, r.Nom, w);
            case 4: return Get(v, r.DlcReq, w);
            case 5: return Get(v, r.SousTension, w);
            case 6: return Get(v, r.Unite, w);
            case 7: return Get(v, r.PrixReelEuros, w);
            case 8: return Get(v, r.ParticipationEuros, w);
            case 9: return Get(v, r.VenduPoids, w);
            case 10: return Get(v, r.Poids, w);
            case 11: return Get(v, r.Fourn, w);
            case 12: return Get(v, r.FournPart, w);
            // Read with the plain Get, unlike the client's TauxSolidaire and the tariff's Reduc,
            // which go through GetPourcent.
            case 13: return Get(v, r.PartPourcent, w);
            default: return Get(v, r.Solidaire, w);
        }
    }
};

struct CodeSpec : FlatSpec<metier::Code> {
    static constexpr std::string_view kType = "Code";
    static constexpr std::string_view kKeys[] = {"Value", "ProduitID"};
    static Error Set(Row& r, State&, int f, const Scalar& v, const jsonrows::Loc& w) {
        return f == 0 ? Get(v, r.Value, w) : Get(v, r.ProduitID, w);
    }
};

// DLC and DLUO are kept here as they were read; LoadStocks turns them into database text when it
// writes the row.
struct StockSpec : FlatSpec<stockDB> {
    static constexpr std::string_view kType = "stockDB";
    static constexpr std::string_view kKeys[] = {"ID", "ProduitID", "Quantite", "DLC", "DLUO"};
    static Error Set(Row& r, State&, int f, const Scalar& v, const jsonrows::Loc& w) {
        switch (f) {
            case 0: return Get(v, r.ID, w);
            case 1: return Get(v, r.ProduitID, w);
            case 2: return Get(v, r.Quantite, w);
            case 3: return Get(v, r.DLC, w);
            default: return Get(v, r.DLUO, w);
        }
    }
};

// "DernierPassage" is an object {"Time": date and time, "Valid": true or false}.
struct ClientSpec {
    using Row = clientDB;
    // Gathers the two halves of "DernierPassage", which can come in either order, until Finish
    // combines them. It has to start fresh for each record: a seen or valid flag left from one
    // client would give the next one a date that is not its own.
    struct State {
        support::Time time;
        bool valid = false;
        bool seen = false;
    };
    static constexpr std::string_view kType = "clientDB";
    static constexpr std::string_view kKeys[] = {
        "ID",           "Nom",          "Prenom",         "Email",     "Solde",         "Dated", "Datef",
        "Beneficiaire", "Organization", "DernierPassage", "Solidaire", "TauxSolidaire", "PdvID", "Message"};
    // The position of "DernierPassage" in kKeys, counted from 0. It must follow any key added or
    // removed before it, as must the gap between cases 8 and 10 in Set.
    static constexpr int kDernierPassage = 9;
    static constexpr std::string_view kNullTimeKeys[] = {"Time", "Valid"};

    static bool Nested(int f) { return f == kDernierPassage; }
    // The result is a position in kNullTimeKeys, 0 for "Time" and 1 for "Valid", which SetNested
    // expects as its sub argument.
    static int NestedKey(int, std::string_view k) { return jsonrows::FindKey(kNullTimeKeys, k); }
    // Index 9 has no case because Nested declares that field an object, whose members are handled
    // by SetNested.
    static Error Set(Row& r, State&, int f, const Scalar& v, const jsonrows::Loc& w) {
        switch (f) {
            case 0: return Get(v, r.ID, w);
            case 1: return Get(v, r.Nom, w);
            case 2: return Get(v, r.Prenom, w);
            case 3: return Get(v, r.Email, w);
            case 4: return Get(v, r.Solde, w);
            case 5: return Get(v, r.Dated, w);
            case 6: return Get(v, r.Datef, w);
            case 7: return Get(v, r.Beneficiaire, w);
            case 8: return Get(v, r.Organization, w);
            case 10: return Get(v, r.Solidaire, w);
            case 11: return GetPourcent(v, r.TauxSolidaire, w);
            case 12: return Get(v, r.PdvID, w);
            default: return Get(v, r.Message, w);
        }
    }
    // Either member marks the object as seen, even before its value is converted. The row is not
    // touched yet, because a time counts only once "Valid" is known too.
    static Error SetNested(Row&, State& s, int, int sub, const Scalar& v, const jsonrows::Loc& w) {
        s.seen = true;
        return sub == 0 ? Get(v, s.time, w) : Get(v, s.valid, w);
    }
    // Valid true stores the time; Valid false gives an empty optional, whatever "Time" held. An
    // object with "Time" alone also ends up empty, since valid starts as false. When neither
    // member was met, DernierPassage keeps the value it already had in the row.
    static void Finish(Row& r, State& s) {
        if (s.seen) {
            r.DernierPassage = s.valid ? std::optional<support::Time>(s.time) : std::nullopt;
        }
    }
};

// Nine keys, index 0 to 8, with "Fin" taken by the default. "Reduc" at index 5 is the one read
// through GetPourcent.
struct TarifSpec : FlatSpec<client::Tarif> {
    static constexpr std::string_view kType = "Tarif";
    static constexpr std::string_view kKeys[] = {"ID",    "ClientID", "CategorieID", "Produit", "QuantiteMax",
                                                 "Reduc", "Nprix",    "Debut",       "Fin"};
    static Error Set(Row& r, State&, int f, const Scalar& v, const jsonrows::Loc& w) {
        switch (f) {
            case 0: return Get(v, r.ID, w);
            case 1: return Get(v, r.ClientID, w);
            case 2: return Get(v, r.CategorieID, w);
            case 3: return Get(v, r.Produit, w);
            case 4: return Get(v, r.QuantiteMax, w);
            case 5: return GetPourcent(v, r.Reduc, w);
            case 6: return Get(v, r.Nprix, w);
            case 7: return Get(v, r.Debut, w);
            default: return Get(v, r.Fin, w);
        }
    }
};

struct CategorieSpec : FlatSpec<metier::Categorie> {
    static constexpr std::string_view kType = "Categorie";
    static constexpr std::string_view kKeys[] = {"ID", "Libelle", "ParentID", "Stats"};
    static Error Set(Row& r, State&, int f, const Scalar& v, const jsonrows::Loc& w) {
        switch (f) {
            case 0: return Get(v, r.ID, w);
            case 1: return Get(v, r.Libelle, w);
            case 2: return Get(v, r.ParentID, w);
            default: return Get(v, r.Stats, w);
        }
    }
};

// Reads an answer's records and writes each as soon as it is read, with one
// prepared statement (so that only the answer itself is in memory, never its
// rows). A reading failure gives the member's decoding message, a writing
// failure its statement message, made by fail(row, cause); a statement that
// cannot be prepared fails on the first record.
template <class Spec, class Bind, class FailText>
Error LoadRows(sql::Conn& conn, std::string& body, std::string_view decodeMsg, std::string_view query, Bind&& bind,
               FailText&& fail) {
    // Prepared on the first record and reused for the following ones. An answer without records
    // therefore prepares nothing, and a preparation error has a row that fail can name.
    std::optional<sql::Stmt> st;
    // Rows returns a single Error for both its own reading failures and those the callback hands
    // it. This flag tells them apart afterwards.
    bool writing = false;
    jsonrows::Reader<Spec> reader;
    Error err = reader.Rows(body, [&](typename Spec::Row&& r) -> Error {
        if (!st) {
            auto prepared = conn.Prepare(query);
            if (!prepared) {
                writing = true;
                return fail(r, prepared.error());
            }
            st.emplace(std::move(*prepared));
        }
        // bind does more than set the parameters: each one passed below calls ExecRow, so the
        // record is written before the next is read.
        if (auto e = bind(*st, r)) {
            writing = true;
            return fail(r, e);
        }
        return {};
    });
    // Only a reading failure gets the decoding prefix, for example "in InsertCodes when decode
    // JSON: ..."; a writing failure already carries the text made by fail. Records read before the
    // failure have been inserted by then, and it is the transaction held by RefreshReferenceData
    // that takes them back.
    if (err && !writing) {
        return Errorf("%s when decode JSON: %w", decodeMsg, err);
    }
    return err;
}

// This answer is one record instead of a list, so it is read with One and written by a single
// Exec, without LoadRows.
Error LoadPdv(sql::Conn& conn, std::string& body) {
    metier::Pdv p;
    jsonrows::Reader<PdvSpec> reader;
    if (auto e = reader.One(body, p)) {
        return Errorf("in InsertPdv when decode JSON: %w", e);
    }
    // The seventeen values follow the column list by position. LastTicket goes to pv_ticket, which
    // mergeTicketCounter reads later in the same transaction: with 120 here, a highest sale of 125
    // and no counter row yet, the counter starts at 125.
    if (auto e = conn.Exec(
            "INSERT OR REPLACE INTO pdv (pv_id, pv_nom, pv_ligne1, pv_ligne2, pv_cp, pv_ville, pv_tel, pv_email, "
            "pv_bloque, pv_attente, pv_mixte, pv_ticket, pv_mpr1, pv_mpr2, pv_mpr3, pv_mpr4, pv_regroupe) VALUES "
            "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {p.ID, p.Nom, p.Ligne1, p.Ligne2, p.CP, p.Ville, p.Tel, p.Mail, p.Bloque, p.Attente, p.Mixte, p.LastTicket,
             p.MpR1, p.MpR2, p.MpR3, p.MpR4, p.Regroupe})) {
        return Errorf("in InsertPdv when exec query for pdv.ID %d: %w", p.ID, e);
    }
    return {};
}

// With OR REPLACE, a record that collides with an earlier one on a unique key takes its place
// instead of failing the refresh.
Error LoadUsers(sql::Conn& conn, std::string& body) {
    return LoadRows<UserSpec>(
        conn, body, "in insertUsers",
        "INSERT OR REPLACE INTO utilisateur (u_id, u_pdv, u_login, u_pass, u_nom, u_prenom) VALUES (?, ?, ?, ?, ?, ?)",
        [](sql::Stmt& st, const metier::User& u) {
            return st.ExecRow(u.ID, u.PdvID, u.Login, u.Password, u.Nom, u.Prenom);
        },
        [](const metier::User& u, const Error& e) {
            return Errorf("in insertUsers when exec query for u.ID %d: %w", u.ID, e);
        });
}

// A plain INSERT, as for the codes and the categories: a record that breaks a uniqueness
// constraint is an error, and it ends the whole refresh, not just this table.
Error LoadProduits(sql::Conn& conn, std::string& body) {
    return LoadRows<ProduitSpec>(
        conn, body, "in InsertProduits",
        "INSERT INTO produit (p_id, p_pdv, p_famille, p_libelle, p_dlc_req, p_tension, p_unite, p_prix_vente, "
        "p_participation, p_vendupoids, p_poids, p_fourn, p_partmax, p_partpourcent, p_solidaire) VALUES (?, ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        [](sql::Stmt& st, const produitDB& p) {
            // The order is that of the columns, whose names often differ from the members:
            // CategorieID fills p_famille, PrixReelEuros fills p_prix_vente and FournPart fills
            // p_partmax.
            return st.ExecRow(p.ID, p.PdvID, p.CategorieID, p.Nom, p.DlcReq, p.SousTension, p.Unite, p.PrixReelEuros,
                              p.ParticipationEuros, p.VenduPoids, p.Poids, p.Fourn, p.FournPart, p.PartPourcent,
                              p.Solidaire);
        },
        [](const produitDB& p, const Error& e) {
            return Errorf("in InsertProduits when exec query for p.ID %d: %w", p.ID, e);
        });
}

Error LoadCodes(sql::Conn& conn, std::string& body) {
    return LoadRows<CodeSpec>(
        conn, body, "in InsertCodes", "INSERT INTO code (cod_value, cod_prod) VALUES (?, ?)",
        [](sql::Stmt& st, const metier::Code& c) { return st.ExecRow(c.Value, c.ProduitID); },
        [](const metier::Code& c, const Error& e) {
            // A code record has no ID of its own, so the message names its value, formatted as
            // text.
            return Errorf("in InsertCodes when exec query for c.Value %s: %w", c.Value, e);
        });
}

Error LoadStocks(sql::Conn& conn, std::string& body) {
    return LoadRows<StockSpec>(
        conn, body, "in InsertStocks",
        "INSERT OR REPLACE INTO stock (s_id, s_produit, s_qte, s_dlc, s_dluo) VALUES (?, ?, ?, ?, ?)",
        [](sql::Stmt& st, const stockDB& s) {
            // A day becomes its stored text directly (as parseDateNullable and
            // the time's database text would make it), or NULL.
            char dlc[support::kFormatDBMax];
            char dluo[support::kFormatDBMax];
            const size_t ndlc = support::DayTextDB(s.DLC, dlc);
            const size_t ndluo = support::DayTextDB(s.DLUO, dluo);
            // Makes a view of the buffer without copying it, or an empty optional when the length
            // is 0. The views point into dlc and dluo, so these arrays must outlive the ExecRow
            // call, as they do inside this lambda.
            auto text = [](const char* p, size_t n) {
                return n == 0 ? std::optional<std::string_view>() : std::string_view(p, n);
            };
            return st.ExecRow(s.ID, s.ProduitID, s.Quantite, text(dlc, ndlc), text(dluo, ndluo));
        },
        [](const stockDB& s, const Error& e) {
            return Errorf("in InsertStocks when exec query for s.ID %d: %w", s.ID, e);
        });
}

Error LoadClients(sql::Conn& conn, std::string& body) {
    return LoadRows<ClientSpec>(
        conn, body, "in InsertClients",
        "INSERT OR REPLACE INTO client (c_id, c_nom, c_prenom, c_email, c_solde, c_dated, c_datef, c_beneficiaire, "
        "c_org, c_dernpass, c_solidaire, c_taux_solidaire, c_pdv, c_message) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?, ?)",
        [](sql::Stmt& st, const clientDB& c) {
            // DernierPassage is the optional settled by ClientSpec::Finish, so a client whose
            // "Valid" was false reaches this call without a date.
            return st.ExecRow(c.ID, c.Nom, c.Prenom, c.Email, c.Solde, c.Dated, c.Datef, c.Beneficiaire, c.Organization,
                              c.DernierPassage, c.Solidaire, c.TauxSolidaire, c.PdvID, c.Message);
        },
        [](const clientDB& c, const Error& e) {
            return Errorf("in InsertClients when exec query for c.ID %d: %w", c.ID, e);
        });
}

Error LoadTarifs(sql::Conn& conn, std::string& body) {
    return LoadRows<TarifSpec>(
        conn, body, "in InsertTarifs",
        "INSERT OR REPLACE INTO tarif (t_id, t_client, t_cat, t_produit, t_qtemax, t_reduc, t_nprix, t_debut, t_fin) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        [](sql::Stmt& st, const client::Tarif& t) {
            // Debut and Fin are passed as they were read, without the conversion to day text that
            // LoadStocks makes for its dates.
            return st.ExecRow(t.ID, t.ClientID, t.CategorieID, t.Produit, t.QuantiteMax, t.Reduc, t.Nprix, t.Debut,
                              t.Fin);
        },
        [](const client::Tarif& t, const Error& e) {
            return Errorf("in InsertTarifs when exec query for t.ID %d: %w", t.ID, e);
        });
}

Error LoadCategories(sql::Conn& conn, std::string& body) {
    return LoadRows<CategorieSpec>(
        conn, body, "in InsertCategories",
        "INSERT INTO categories (cat_id, cat_libelle, cat_pid, cat_stats) VALUES (?, ?, ?, ?)",
        [](sql::Stmt& st, const metier::Categorie& c) { return st.ExecRow(c.ID, c.Libelle, c.ParentID, c.Stats); },
        [](const metier::Categorie& c, const Error& e) {
            return Errorf("in InsertCategories when exec query for c.ID %d: %w", c.ID, e);
        });
}

}  // namespace

// ReplaceTables creates one of these before its loop over the endpoints and holds it until it
// returns, so the same KeptParser stays alive across the eight loads.
KeptReaderMemory::KeptReaderMemory() : kept_(std::make_unique<jsonrows::KeptParser>()) {}

// Defined here and not left implicit, because unique_ptr can delete a KeptParser only where that
// type is complete, as it is in this file.
KeptReaderMemory::~KeptReaderMemory() = default;

// DownloadAll and ReplaceTables both walk this array, and the position alone links an answer to
// its loader: the answer stored fourth in the spool, index 3, is that of "/produit" and goes to
// LoadProduits. An endpoint that fills a further table also needs that table in kTables and in the
// query of ReferenceIndexes, or its old rows and its indexes would be left out of the rebuild.
const std::array<ReferenceEndpoint, 8> kReferenceEndpoints = {{
    {"/pdv", LoadPdv},
    {"/user", LoadUsers},
    {"/categories", LoadCategories},
    {"/produit", LoadProduits},
    {"/codes", LoadCodes},
    {"/stock", LoadStocks},
    {"/client", LoadClients},
    {"/tarif", LoadTarifs},
}};

}  // namespace store
