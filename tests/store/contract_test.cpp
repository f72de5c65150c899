// The contract of the Store interface, run over the in-memory store of the sale
// core's tests and over the SQLite store: the same data, the same calls, the
// same answers, and the same error identities where the sale core tests them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/metier/errors.h"
#include "data/store/sqlco.h"
#include "testsupport/memory_store.h"
#include "testsupport/temp_dir.h"

namespace {

using support::Civil;
using support::Time;

// A store with the means to fill it as the reference download would.
class Backend {
public:
    // The fixture owns its backend through a pointer to this base, so the virtual destructor is
    // what lets the SQLite backend close its database.
    virtual ~Backend() = default;
    // The reference points into the backend and is valid only as long as the backend lives.
    virtual metier::Store& store() = 0;
    // A point of sale with its ticket counter at LastTicket.
    virtual void AddPdv(const metier::Pdv& p) = 0;
    virtual void AddUser(const metier::User& u) = 0;
    // A client with its tariffs.
    virtual void AddClient(const metier::Client& c) = 0;
    virtual void AddCategorie(const categorie::Categorie& c) = 0;
    // Each entry of codes must find the same product; an empty list would leave it reachable by ID
    // only.
    virtual void AddProduit(const metier::Produit& p, const std::vector<std::string>& codes) = 0;
};

class MemoryBackend : public Backend {
public:
    metier::Store& store() override { return s_; }
    void AddPdv(const metier::Pdv& p) override { s_.AddPdv(p); }
    void AddUser(const metier::User& u) override { s_.AddUser(u); }
    void AddClient(const metier::Client& c) override { s_.AddClient(c); }
    void AddCategorie(const categorie::Categorie& c) override { s_.AddCategorie(c); }
    void AddProduit(const metier::Produit& p, const std::vector<std::string>& codes) override {
        s_.AddProduit(p, codes);
    }

private:
    testsupport::MemoryStore s_;
};

// Fills the tables with plain INSERT statements, so the reads under test face rows that the store
// itself did not write. A change of schema that touches these columns has to be followed here.
class SqliteBackend : public Backend {
public:
    SqliteBackend() {
        auto opened = store::OpenDB(dir_.path().string());
        EXPECT_TRUE(opened);
        s_ = *opened;
        // The tables must exist before the first Add call, so the migration runs in the
        // constructor.
        const auto err = s_->Migrate();
        EXPECT_FALSE(err) << err.message();
    }
    // Runs before the members are destroyed, so the database is closed while its temporary folder
    // still exists.
    ~SqliteBackend() override { store::CloseDB(*s_); }

    metier::Store& store() override { return *s_; }
    void AddPdv(const metier::Pdv& p) override {
        Exec(
            "INSERT INTO pdv (pv_id, pv_nom, pv_ligne1, pv_ligne2, pv_cp, pv_ville, pv_tel, pv_email, pv_bloque, "
            "pv_attente, pv_mixte, pv_ticket, pv_mpr1, pv_mpr2, pv_mpr3, pv_mpr4, pv_regroupe) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {p.ID, p.Nom, p.Ligne1, p.Ligne2, p.CP, p.Ville, p.Tel, p.Mail, p.Bloque, p.Attente, p.Mixte, p.LastTicket,
             p.MpR1, p.MpR2, p.MpR3, p.MpR4, p.Regroupe});
        // The last ticket goes into two tables: pdv holds the number that came with the point of
        // sale, ticket_counter the row for local numbering. Both start from the same value, 40 for
        // point of sale 1.
        Exec("INSERT INTO ticket_counter (pv_id, last_ticket) VALUES (?, ?)", {p.ID, p.LastTicket});
    }
    void AddUser(const metier::User& u) override {
        Exec("INSERT INTO utilisateur (u_id, u_pdv, u_login, u_pass, u_nom, u_prenom) VALUES (?, ?, ?, ?, ?, ?)",
             {u.ID, u.PdvID, u.Login, u.Password, u.Nom, u.Prenom});
    }
    void AddClient(const metier::Client& c) override {
        // The last visit is stored as NULL, and ClientReads expects it back as an empty string.
        // Tariffs live in their own table and follow in the loop below.
        Exec(
            "INSERT INTO client (c_id, c_nom, c_prenom, c_email, c_solde, c_dated, c_datef, c_beneficiaire, c_org, "
            "c_dernpass, c_solidaire, c_taux_solidaire, c_pdv, c_message) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, ?, ?)",
            {c.ID, c.Nom, c.Prenom, c.Email, c.Solde, c.Dated, c.Datef, c.Beneficiaire, c.Organization, c.Solidaire,
             c.TauxSolidaire, c.PdvID, c.Message});
        for (const auto& t : c.Tarifs) {
            Exec(
                "INSERT INTO tarif (t_id, t_client, t_cat, t_produit, t_qtemax, t_reduc, t_nprix, t_debut, t_fin, "
                "t_supprime) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {t.ID, t.ClientID, t.CategorieID, t.Produit, t.QuantiteMax, t.Reduc, t.Nprix, t.Debut, t.Fin,
                 t.Supprime});
        }
    }
    void AddCategorie(const categorie::Categorie& c) override {
        Exec("INSERT INTO categories (cat_id, cat_libelle, cat_pid, cat_stats) VALUES (?, ?, ?, 0)",
             {c.ID, c.Libelle, c.ParentID});
    }
    void AddProduit(const metier::Produit& p, const std::vector<std::string>& codes) override {
        // Prices are centimes in the model but decimal amounts in this table: 250 is stored as 2.5
        // and 125 as 1.25. ProductReads then checks that the store turns them back into exactly
        // 250 and 125. The unit, supplier and maximum share have no field in this call and get
        // fixed values.
        Exec(
            "INSERT INTO produit (p_id, p_pdv, p_famille, p_libelle, p_dlc_req, p_unite, p_prix_vente, "
            "p_participation, p_fourn, p_partmax, p_vendupoids, p_poids, p_partpourcent, p_solidaire, p_tension) "
            "VALUES (?, ?, ?, ?, ?, 0, ?, ?, '', 0, ?, ?, ?, ?, ?)",
            {p.ID, p.PdvID, p.CategorieID, p.Nom, p.DlcReq, static_cast<double>(p.PrixReelCentimes) / 100.0,
             static_cast<double>(p.ParticipationCentimes) / 100.0, p.VenduPoids, p.Poids, p.PartPourcent, p.Solidaire,
             p.SousTension});
        for (const auto& code : codes) {
            Exec("INSERT INTO code (cod_value, cod_prod) VALUES (?, ?)", {code, p.ID});
        }
    }

private:
    // A failed insert marks the test as failed and prints the statement, but does not stop it;
    // later expectations may then fail as a consequence, so read the first message first.
    void Exec(std::string_view sql, std::initializer_list<store::sql::Arg> args) {
        const auto err = s_->DB()->Exec(sql, args);
        EXPECT_FALSE(err) << err.message() << "\n" << sql;
    }

    // Declared before the store so that it is destroyed after it: members go in reverse order, and
    // the folder must outlive the database inside it.
    testsupport::TempDir dir_;
    std::shared_ptr<store::Sqlco> s_;
};

// The error of a result, read without touching a value's error.
template <class T>
std::string ErrText(const support::Result<T>& r) {
    return r ? std::string("<success>") : r.error().message();
}
// Compares the error's identity, not its text, because callers branch on it. A success gives
// false, and error() is then never called.
template <class T>
bool FailsWith(const support::Result<T>& r, const support::Error& target) {
    return !r && r.error().Is(target);
}

// The value of a result, or an empty one (and a failure of the test).
template <class T>
T Value(const support::Result<T>& r) {
    EXPECT_TRUE(r) << ErrText(r);
    return r ? *r : T{};
}

// Holds a factory instead of a ready backend, so each test builds its own and no sale, ticket
// number or balance carries over from one test to the next.
struct Kind {
    const char* name;
    std::function<std::unique_ptr<Backend>()> make;
};
// GoogleTest finds this by argument-dependent lookup and prints the name in its messages instead
// of the bytes of the struct.
void PrintTo(const Kind& k, std::ostream* os) {
    *os << k.name;
}

// The bounds shared by the client and its tariffs. ClientReads compares them through utc(), so a
// store has to preserve the instant.
const Time kDebut = Time::FromCivil(Civil{2024, 1, 1, 0, 0, 0, 0}, 3600);
const Time kFin = Time::FromCivil(Civil{2030, 12, 31, 0, 0, 0, 0}, 3600);

// Runs every test below once for each backend. SetUp puts the same reference data in both, and the
// numbers expected in the tests come from there, so changing a value here means checking them all.
class StoreContract : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        b = GetParam().make();
        metier::Pdv pdv;
        pdv.ID = 1;
        pdv.Nom = "Épicerie du port";
        pdv.Ville = "Brest";
        pdv.LastTicket = 40;
        pdv.MpR1 = "Bon";
        b->AddPdv(pdv);
        // The second point of sale exists to show that reads are limited to one shop: product 56
        // belongs to it, and client 12 must not be found through it.
        metier::Pdv other = pdv;
        other.ID = 2;
        other.LastTicket = 0;
        b->AddPdv(other);
        b->AddUser(metier::User{7, "caisse1", "5f933566e6a228758725650790720349", 1, "Lefèvre", "Anne"});

        // Categories 7, 3 and 1 form a chain up to the root value 0, while 20 and 21 are each
        // other's parent. That loop checks that the search for parents ends.
        b->AddCategorie({1, "Épicerie", 0});
        b->AddCategorie({3, "Conserves", 1});
        b->AddCategorie({7, "Légumes", 3});
        b->AddCategorie({20, "A", 21});
        b->AddCategorie({21, "B", 20});

        metier::Client c;
        c.ID = 12;
        c.Nom = "Durand";
        c.Prenom = "Paul";
        c.Email = "paul@example.org";
        c.Solde = 2500;
        c.Dated = kDebut;
        c.Datef = kFin;
        c.Beneficiaire = 2;
        c.Organization = "Asso";
        c.Solidaire = true;
        c.TauxSolidaire = 50;
        c.PdvID = 1;
        c.Message = "Allergie";
        // The tariffs are given in an order that differs from the one expected back, so a store
        // that merely returns them as inserted fails ClientReads.
        c.Tarifs = {Tarif(1, 12, 3, 0), Tarif(2, 12, 7, 0), Tarif(3, 12, 7, 55), Tarif(4, 12, 1, 0)};
        b->AddClient(c);
        // Same client without a name, which GetClient must refuse. The tariffs are cleared because
        // they carry client 12 and IDs already in use.
        metier::Client nameless = c;
        nameless.ID = 13;
        nameless.Nom = "";
        nameless.Tarifs.clear();
        b->AddClient(nameless);

        // Three cases for the product reads: 55 is complete and has two codes, 56 belongs to the
        // other shop, and 57 names category 404, which does not exist.
        b->AddProduit(Produit(55, 1, 7, "Carottes"), {"3000000000055", "55"});
        b->AddProduit(Produit(56, 2, 7, "Navets"), {"3000000000056"});
        b->AddProduit(Produit(57, 1, 404, "Sans catégorie"), {"3000000000057"});
    }

    // A product of 0 makes the tariff apply to the whole category; fields not set here keep their
    // defaults.
    static client::Tarif Tarif(int64_t id, int64_t client, int64_t cat, int64_t produit) {
        client::Tarif t;
        t.ID = id;
        t.ClientID = client;
        t.CategorieID = cat;
        t.Produit = produit;
        t.Reduc = 50;
        t.Debut = kDebut;
        t.Fin = kFin;
        return t;
    }

    // The participation of 125 is 50 percent of the price of 250, in line with PartPourcent.
    static metier::Produit Produit(int64_t id, int64_t pdv, int64_t cat, std::string nom) {
        metier::Produit p;
        p.ID = id;
        p.PdvID = pdv;
        p.CategorieID = cat;
        p.Nom = std::move(nom);
        p.PrixReelCentimes = 250;
        p.ParticipationCentimes = 125;
        p.VenduPoids = true;
        p.Poids = 1000;
        p.DlcReq = true;
        p.PartPourcent = 50;
        p.Solidaire = true;
        return p;
    }

    metier::Store& s() { return b->store(); }

    std::unique_ptr<Backend> b;
};

TEST_P(StoreContract, ReferenceReads) {
    // The user is found by login alone: the second argument matches nothing stored, and the call
    // still succeeds and returns the stored password field.
    auto user = s().Authenticate("caisse1", "ignoré");
    ASSERT_TRUE(user) << user.error().message();
    EXPECT_EQ(user->ID, 7);
    EXPECT_EQ(user->PdvID, 1);
    EXPECT_EQ(user->Password, "5f933566e6a228758725650790720349");
    EXPECT_EQ(user->Nom, "Lefèvre");
    EXPECT_EQ(ErrText(s().Authenticate("inconnu", "")), "aucun utilisateur trouvé");

    auto pdv = s().GetPdvByID(1);
    ASSERT_TRUE(pdv) << pdv.error().message();
    EXPECT_EQ(pdv->Nom, "Épicerie du port");
    EXPECT_EQ(pdv->LastTicket, 40);
    EXPECT_EQ(pdv->MpR1, "Bon");
    EXPECT_EQ(ErrText(s().GetPdvByID(9)), "erreur de récupération des informations du PDV");

    auto cats = s().GetCategories();
    ASSERT_TRUE(cats);
    // Both stores must list the categories in the same order, 1, 3, 7, 20, 21, which is why index
    // 2 below is category 7.
    ASSERT_EQ(cats->size(), 5u);
    EXPECT_EQ((*cats)[2].Libelle, "Légumes");
    EXPECT_EQ((*cats)[2].ParentID, 3);

    // Parents are listed from the nearest up and include the final 0: 7 gives 3, 1, 0. The root
    // and an unknown ID give an empty list, not an error. In the loop, 20 gives 21 and then 20
    // itself, and the walk stops there instead of adding 21 again.
    struct Case {
        int64_t id;
        std::vector<int64_t> parents;
    } cases[] = {{7, {3, 1, 0}}, {1, {0}}, {0, {}}, {404, {}}, {20, {21, 20}}};
    for (const auto& c : cases) {
        auto got = s().GetParentCategories(c.id);
        ASSERT_TRUE(got) << c.id;
        EXPECT_EQ(*got, c.parents) << c.id;
    }
}

TEST_P(StoreContract, ClientReads) {
    auto c = s().GetClient(12, 1);
    ASSERT_TRUE(c) << c.error().message();
    EXPECT_EQ(c->Nom, "Durand");
    EXPECT_EQ(c->Prenom, "Paul");
    EXPECT_EQ(c->Email, "paul@example.org");
    EXPECT_EQ(c->Solde, 2500);
    EXPECT_EQ(c->Dated.utc(), kDebut.utc());
    EXPECT_EQ(c->Datef.utc(), kFin.utc());
    EXPECT_EQ(c->Beneficiaire, 2);
    EXPECT_TRUE(c->Solidaire);
    EXPECT_EQ(c->TauxSolidaire, 50);
    EXPECT_EQ(c->Message, "Allergie");
    EXPECT_EQ(c->DernierPassage, "");
    // A client comes with an empty basket, never a null one, so callers can use it directly.
    ASSERT_NE(c->Panier, nullptr);
    EXPECT_TRUE(c->Panier->Produits.empty());
    // The order in which the tariff rules look for a match.
    std::vector<int64_t> order;
    for (const auto& t : c->Tarifs) {
        order.push_back(t.ID);
    }
    // Tariff 3 names product 55 and comes first. The others cover whole categories, from the
    // deepest up: 2 for category 7, 1 for category 3, 4 for category 1.
    EXPECT_EQ(order, (std::vector<int64_t>{3, 2, 1, 4}));

    // The sale core tests these by identity.
    EXPECT_TRUE(FailsWith(s().GetClient(99, 1), metier::ErrNoClient));
    // A client of another point of sale gives the same error as an unknown one.
    EXPECT_TRUE(FailsWith(s().GetClient(12, 2), metier::ErrNoClient));
    // Keeps whatever this call prints out of the test output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(ErrText(s().GetClient(13, 1)), "erreur de récupération client");  // no name
    testing::internal::GetCapturedStdout();
}

TEST_P(StoreContract, ProductReads) {
    auto p = s().GetProduitByCode("55", 1);
    ASSERT_TRUE(p) << p.error().message();
    EXPECT_EQ(p->ID, 55);
    // Product 55 has two codes; the result carries the one that was asked for. GetProduit below
    // likewise returns the code passed to it, though "manuel" is not stored anywhere.
    EXPECT_EQ(p->Code, "55");
    EXPECT_EQ(p->Nom, "Carottes");
    EXPECT_EQ(p->Categorie, "Légumes");
    EXPECT_EQ(p->Quantite, 1);
    EXPECT_EQ(p->PrixReelCentimes, 250);
    EXPECT_EQ(p->ParticipationCentimes, 125);
    EXPECT_TRUE(p->VenduPoids);
    EXPECT_EQ(p->Poids, 1000);
    EXPECT_TRUE(p->DlcReq);
    EXPECT_EQ(p->PartPourcent, 50);
    EXPECT_FALSE(p->RemiseMontant);

    auto byID = s().GetProduit(55, 1, "manuel");
    ASSERT_TRUE(byID) << byID.error().message();
    EXPECT_EQ(byID->Code, "manuel");

    // The basket and its reload test these by identity.
    EXPECT_TRUE(FailsWith(s().GetProduitByCode("000", 1), metier::ErrNoProduit));
    EXPECT_TRUE(FailsWith(s().GetProduitByCode("3000000000056", 1), metier::ErrNoProduit));  // other shop
    EXPECT_TRUE(FailsWith(s().GetProduit(99, 1, ""), metier::ErrNoProduit));
    EXPECT_TRUE(FailsWith(s().GetProduit(56, 1, ""), metier::ErrNoProduit));

    // A product whose category is missing cannot be sold.
    const auto orphan = s().GetProduitByCode("3000000000057", 1);
    EXPECT_EQ(ErrText(orphan), "categorie introuvable");
    // The missing category must stay distinct from an unknown product, since callers react to
    // ErrNoProduit by identity.
    EXPECT_FALSE(FailsWith(orphan, metier::ErrNoProduit));
}

TEST_P(StoreContract, UnfinishedSales) {
    metier::Client c;
    c.ID = 12;
    c.PdvID = 1;
    auto v = s().CreateTempVente(c);
    ASSERT_TRUE(v) << v.error().message();
    metier::VenteD line;
    line.Vid = *v;
    line.ProduitID = 55;
    line.CodeProduit = "55";
    line.Quantite = 3;
    line.Prix = 250;
    line.Participation = 125;
    line.PartPourcent = 50;
    // The same line twice must give two rows with their own IDs; the store does not merge them
    // into a larger quantity.
    auto l1 = s().CreateTempVenteD(line);
    auto l2 = s().CreateTempVenteD(line);
    ASSERT_TRUE(l1 && l2);
    EXPECT_NE(*l1, *l2);

    auto open = s().GetVentesEnCours(1);
    ASSERT_TRUE(open);
    ASSERT_EQ(open->size(), 1u);
    EXPECT_EQ((*open)[0].ID, *v);
    EXPECT_EQ((*open)[0].ClientID, 12);
    EXPECT_TRUE(Value(s().GetVentesEnCours(2)).empty());

    // The updates return an error that is false on success, so ASSERT_FALSE means that the call
    // worked.
    ASSERT_FALSE(s().UpdateQuantiteVenteD(5, *l1));
    // The discount is an amount first, then a percentage; an empty optional clears that field, as
    // the call with two empty ones shows further down.
    ASSERT_FALSE(s().UpdateRemiseVenteD(100, std::nullopt, *l1));
    metier::VenteD changed = line;
    // The ID picks the row to rewrite, so only the second line changes and the first keeps its
    // quantity of 5.
    changed.ID = *l2;
    changed.Quantite = 9;
    changed.RemisePourcent = 10;
    ASSERT_FALSE(s().UpdateTempVenteD(changed));
    auto lines = s().GetVentesD(*v);
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_EQ((*lines)[0].ID, *l1);
    EXPECT_EQ((*lines)[0].Vid, *v);
    EXPECT_EQ((*lines)[0].Quantite, 5);
    EXPECT_EQ((*lines)[0].RemiseMontant, 100);
    EXPECT_FALSE((*lines)[0].RemisePourcent);
    EXPECT_EQ((*lines)[0].CodeProduit, "55");
    EXPECT_EQ((*lines)[1].Quantite, 9);
    EXPECT_EQ((*lines)[1].RemisePourcent, 10);
    ASSERT_FALSE(s().UpdateRemiseVenteD(std::nullopt, std::nullopt, *l1));
    EXPECT_FALSE(Value(s().GetVentesD(*v)).at(0).RemiseMontant);

    // A line of another sale is left alone.
    ASSERT_FALSE(s().DeleteVenteD(*v + 100, *l1));
    EXPECT_EQ(Value(s().GetVentesD(*v)).size(), 2u);
    ASSERT_FALSE(s().DeleteVenteD(*v, *l1));
    EXPECT_EQ(Value(s().GetVentesD(*v)).size(), 1u);

    // Cleaning keeps sales with lines and takes the empty ones.
    auto empty = s().CreateTempVente(c);
    ASSERT_TRUE(empty);
    ASSERT_FALSE(s().CleanVentesEnCours(1));
    open = s().GetVentesEnCours(1);
    ASSERT_TRUE(open);
    ASSERT_EQ(open->size(), 1u);
    EXPECT_EQ((*open)[0].ID, *v);

    ASSERT_FALSE(s().DeleteVente(*v));
    EXPECT_TRUE(Value(s().GetVentesEnCours(1)).empty());
    // The lines must go together with their sale, otherwise they would stay behind without an
    // owner.
    EXPECT_TRUE(Value(s().GetVentesD(*v)).empty());
}

TEST_P(StoreContract, FinishedSales) {
    metier::Client c;
    c.ID = 12;
    c.PdvID = 1;
    auto temp = s().CreateTempVente(c);
    ASSERT_TRUE(temp);
    metier::VenteD line;
    line.Vid = *temp;
    line.ProduitID = 55;
    line.CodeProduit = "55";
    line.Quantite = 2;
    line.Prix = 250;
    line.Participation = 125;
    ASSERT_TRUE(s().CreateTempVenteD(line));

    vente::Model sale;
    sale.PdvID = 1;
    sale.ClientID = 12;
    sale.Date = Time::FromCivil(Civil{2026, 3, 2, 10, 0, 0, 0}, 3600);
    sale.Total = 250;
    sale.FaitPar = 7;
    sale.MpEsp = 250;
    sale.TotalReel = 500;
    // Passing the unfinished sale's ID makes the store remove it along with recording the finished
    // one. The second call passes 0, as there is none to remove.
    auto first = s().PostLocalVente(sale, {line}, *temp);
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(*first, 41);  // after the server's last number
    auto second = s().PostLocalVente(sale, {line}, 0);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, 42);

    EXPECT_TRUE(Value(s().GetVentesEnCours(1)).empty());  // the basket's sale went with the first
    // The fallback of -1 cannot be a real count, so a failed call is not mistaken for an empty
    // list.
    EXPECT_EQ(s().CountVentes(1).value_or(-1), 2);
    auto all = s().GetAllVentes(1);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ((*all)[0].Ticket, 41);
    EXPECT_EQ((*all)[0].Total, 250);
    EXPECT_EQ((*all)[0].TotalReel, 500);
    // Each sale takes its Total of 250 from the balance, not its TotalReel of 500: 2500 - 250 -
    // 250 = 2000.
    EXPECT_EQ(Value(s().GetClient(12, 1)).Solde, 2000);

    // A point of sale without a ticket counter stores nothing.
    sale.PdvID = 3;
    auto refused = s().PostLocalVente(sale, {line}, 0);
    EXPECT_FALSE(refused);
    EXPECT_EQ(s().CountVentes(3).value_or(-1), 0);
    // The refused sale must leave no trace: no row is counted and the client's balance stays at
    // 2000.
    EXPECT_EQ(Value(s().GetClient(12, 1)).Solde, 2000);
}

// The last argument turns the kind's name into the suffix of the test name, as in
// Stores/StoreContract.ClientReads/sqlite. GoogleTest requires these names to be unique and
// accepts only letters, digits and underscores. A further store needs a Backend and one more Kind
// here.
INSTANTIATE_TEST_SUITE_P(Stores, StoreContract,
                         ::testing::Values(Kind{"memory", [] { return std::make_unique<MemoryBackend>(); }},
                                           Kind{"sqlite", [] { return std::make_unique<SqliteBackend>(); }}),
                         [](const ::testing::TestParamInfo<Kind>& p) { return std::string(p.param.name); });

}  // namespace
