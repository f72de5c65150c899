// The upload of finished sales: one request per sale, each sale deleted locally
// once the server has taken it.
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>

#include "data/network/client.h"
#include "data/store/query.h"
#include "data/store/server_errors.h"
#include "data/store/sqlco.h"
#include "support/gofmt.h"
#include "support/json.h"

namespace store {

using sql::Col;
using support::Error;
using support::Errorf;
using support::Result;

namespace {

// Sales the server took but whose local deletion failed, by database file: they
// are not sent again by this process, only their deletion is tried again.
std::mutex acceptedMu;
std::map<std::string, std::set<int64_t>> accepted;

bool WasAccepted(const std::string& file, int64_t id) {
    std::lock_guard lock(acceptedMu);
    auto it = accepted.find(file);
    return it != accepted.end() && it->second.contains(id);
}

void SetAccepted(const std::string& file, int64_t id, bool on) {
    std::lock_guard lock(acceptedMu);
    if (on) {
        accepted[file].insert(id);
    } else if (auto it = accepted.find(file); it != accepted.end()) {
        it->second.erase(id);
    }
}

// The answer of an accepted upload. Only an answer that names the ticket number
// shows that the server itself took the sale: a 200 from anything else on the
// way (a captive portal's page, a proxy's error page, an answer cut short) does
// not.
struct TicketAnswer {
    std::optional<int64_t> TicketNum;
    void DecodeJson(support::json::Decoder& d) { d.Field("TicketNum", TicketNum); }
};

support::json::Ordered Payload(const vente::Model& v, const std::vector<metier::VenteD>& lines) {
    support::json::Ordered sale;
    sale["PdvID"] = v.PdvID;
    sale["ClientID"] = v.ClientID;
    sale["Date"] = support::FormatRFC3339(v.Date, /*with_fraction=*/false);
    sale["Total"] = v.Total;
    sale["Rendu"] = v.Rendu;
    sale["Caisse"] = v.Caisse;
    sale["FaitPar"] = v.FaitPar;
    sale["Ticket"] = v.Ticket;
    sale["MpEsp"] = v.MpEsp;
    sale["MpChq"] = v.MpChq;
    sale["MpCb"] = v.MpCb;
    sale["MpAutre"] = v.MpAutre;
    sale["MpR1"] = v.MpR1;
    sale["MpR2"] = v.MpR2;
    sale["MpR3"] = v.MpR3;
    sale["MpR4"] = v.MpR4;
    sale["TotalReel"] = v.TotalReel;
    auto details = support::json::Ordered::array();
    for (const metier::VenteD& l : lines) {
        support::json::Ordered d;
        d["ProduitID"] = l.ProduitID;
        d["CodeProduit"] = l.CodeProduit;
        d["Quantite"] = l.Quantite;
        d["Prix"] = l.Prix;
        d["Participation"] = l.Participation;
        d["Remise"] = l.RemiseMontant ? support::json::Ordered(*l.RemiseMontant) : support::json::Ordered(nullptr);
        d["PartPourcent"] = l.PartPourcent;
        details.push_back(std::move(d));
    }
    support::json::Ordered payload;
    payload["vente"] = std::move(sale);
    payload["ventes_d"] = std::move(details);
    return payload;
}

Result<std::vector<metier::VenteD>> ReadLines(const DBHandle& db, int64_t venteID) {
    return QueryAll<metier::VenteD>(
        db,
        "SELECT vd_id, vd_vid, vd_produit, vd_qte, vd_prix, vd_part, vd_remise, vd_partpourcent, vd_code FROM vente_d "
        "WHERE vd_vid = ? ORDER BY vd_id",
        {venteID}, [](const sql::Stmt& st, metier::VenteD& l) {
            return st.Scan(Col("vd_id", l.ID), Col("vd_vid", l.Vid), Col("vd_produit", l.ProduitID),
                           Col("vd_qte", l.Quantite), Col("vd_prix", l.Prix), Col("vd_part", l.Participation),
                           Col("vd_remise", l.RemiseMontant), Col("vd_partpourcent", l.PartPourcent),
                           Col("vd_code", l.CodeProduit));
        });
}

Error ReadVente(const DBHandle& db, int64_t id, vente::Model& v) {
    return QueryRow(db,
                    "SELECT v_id, v_pdv, v_client, v_date, v_total, v_rendu, v_caisse, v_faitpar, v_ticket, v_mp_esp, "
                    "v_mp_chq, v_mp_cb, v_mp_autre, v_mp_r1, v_mp_r2, v_mp_r3, v_mp_r4, v_total_reel FROM vente WHERE "
                    "v_id = ?",
                    {id}, [&](const sql::Stmt& st) {
                        return st.Scan(Col("v_id", v.ID), Col("v_pdv", v.PdvID), Col("v_client", v.ClientID),
                                       Col("v_date", v.Date), Col("v_total", v.Total), Col("v_rendu", v.Rendu),
                                       Col("v_caisse", v.Caisse), Col("v_faitpar", v.FaitPar),
                                       Col("v_ticket", v.Ticket), Col("v_mp_esp", v.MpEsp), Col("v_mp_chq", v.MpChq),
                                       Col("v_mp_cb", v.MpCb), Col("v_mp_autre", v.MpAutre), Col("v_mp_r1", v.MpR1),
                                       Col("v_mp_r2", v.MpR2), Col("v_mp_r3", v.MpR3), Col("v_mp_r4", v.MpR4),
                                       Col("v_total_reel", v.TotalReel));
                    });
}

// What DeleteUploaded did: the deletions of the first done sales are
// committed; err stopped the others, whose deletion was rolled back.
struct Deleted {
    size_t done = 0;
    Error err;
};

// Deletes uploaded sales and their lines in one transaction, except that a
// writer of the process waiting for the turn (the cashier's) goes first
// between two sales: the deletions made so far are committed before it.
Deleted DeleteUploaded(const DBHandle& db, const std::vector<int64_t>& ids) {
    if (!db) {
        return {0, Errorf("%w: %w", ErrBeginX, db.error())};
    }
    auto tx = (*db)->Begin();
    if (!tx) {
        return {0, Errorf("%w: %w", ErrBeginX, tx.error())};
    }
    size_t done = 0;
    Error step;
    for (size_t k = 0; k < ids.size() && !step; ++k) {
        if (k > done) {
            auto way = tx->GiveWay();
            if (way.committed) {
                done = k;
            }
            if (way.err) {
                return {done, way.err};
            }
        }
        if (auto e = (*tx)->Exec("DELETE FROM vente_d WHERE vd_vid = ?", {ids[k]})) {
            step = Errorf("erreur suppression vente_d: %w", e);
        } else if (auto e2 = (*tx)->Exec("DELETE FROM vente WHERE v_ticket NOT NULL AND v_id = ?", {ids[k]})) {
            step = Errorf("erreur suppression vente: %w", e2);
        }
    }
    if (auto e = tx->End(step)) {
        return {done, e};
    }
    return {ids.size(), {}};
}

// Sales the server has taken, deleted together in few write transactions, so
// that the upload takes the writers' turn (and syncs the file) a few times per
// pass instead of once per sale; a cashier's write that waits for the turn
// meanwhile goes in between two sales of the group.
// A sale joins only once accepted; until its deletion it is marked accepted, so
// that a failed deletion never sends it again. A process ended before the
// deletion sends those sales again on its next pass.
class AcceptedSales {
public:
    AcceptedSales(const DBHandle& db, std::string file) : db_(db), file_(std::move(file)) {}

    // Adds an accepted sale; deletes the group once it is large or old enough.
    void Add(int64_t id, std::vector<Error>& errs) {
        if (ids_.empty()) {
            first_ = std::chrono::steady_clock::now();
        }
        ids_.push_back(id);
        if (ids_.size() >= kMaxGroup || std::chrono::steady_clock::now() - first_ >= kMaxAge) {
            Flush(errs);
        }
    }

    // Deletes the group. When the group's transaction fails, each sale not yet
    // deleted is deleted on its own, so that one sale's failure keeps only that
    // sale.
    void Flush(std::vector<Error>& errs) {
        if (ids_.empty()) {
            return;
        }
        std::vector<int64_t> ids;
        ids.swap(ids_);
        size_t from = 0;
        if (ids.size() > 1) {
            const Deleted group = DeleteUploaded(db_, ids);
            Forget(std::span(ids).first(group.done));
            if (!group.err) {
                return;
            }
            from = group.done;
        }
        for (size_t k = from; k < ids.size(); ++k) {
            if (auto e = DeleteUploaded(db_, {ids[k]}).err) {
                errs.push_back(Errorf("remote error vente %d: %w", ids[k], e));
            } else {
                Forget(std::span(ids).subspan(k, 1));
            }
        }
    }

private:
    static constexpr size_t kMaxGroup = 256;
    static constexpr std::chrono::seconds kMaxAge{1};

    void Forget(std::span<const int64_t> ids) {
        for (int64_t id : ids) {
            SetAccepted(file_, id, false);
        }
    }

    const DBHandle& db_;
    std::string file_;
    std::vector<int64_t> ids_;
    std::chrono::steady_clock::time_point first_;
};

// Uploads one sale; once accepted, it joins the sales to delete.
Error synchronizeSingleVente(Sqlco& s, const DBHandle& db, const std::string& token, const vente::Model& v,
                             AcceptedSales& done, std::vector<Error>& errs) {
    const std::string file = db ? (*db)->path() : std::string();
    if (!WasAccepted(file, v.ID)) {
        auto lines = ReadLines(db, v.ID);
        if (!lines) {
            return Errorf("erreur récupération ventesD: %w", lines.error());
        }
        auto num = s.PostAPIVente(v, *lines, token);
        if (!num) {
            return Errorf("erreur envoi API: %w", num.error());
        }
        SetAccepted(file, v.ID, true);
    }
    done.Add(v.ID, errs);
    return {};
}

}  // namespace

Result<int64_t> Sqlco::PostAPIVente(const vente::Model& sale, const std::vector<metier::VenteD>& lines,
                                    const std::string& token) {
    const std::string body =
        Payload(sale, lines).dump(-1, ' ', false, support::json::Ordered::error_handler_t::replace);
    auto req = network::NewRequest("POST", APIURL() + "/vente", body);
    if (!req) {
        return support::Fail(Errorf("erreur création requête HTTP: %w", req.error()));
    }
    req->SetHeader("Content-Type", "application/json");
    req->SetHeader("Authorization", token);
    auto res = network::GetHTTPClient()->Do(*req);
    if (!res) {
        if (res.error().Is(network::ErrTimeout)) {
            return support::Fail(ErrTimeoutHTTP);
        }
        return support::Fail(Errorf("erreur requête HTTP: %w", res.error()));
    }
    Error err;
    int64_t num = 0;
    if (res->status != 200) {
        err = Errorf("erreur serveur: statut %d", res->status);
    } else if (res->bodyErr) {
        err = Errorf("erreur de décodage JSON: %w", Errorf("%w : %w", ErrTicketNumIllisible, res->bodyErr));
    } else if (auto answer = support::json::Decode<TicketAnswer>(res->body); !answer) {
        err = Errorf("erreur de décodage JSON: %w", Errorf("%w : %w", ErrTicketNumIllisible, answer.error()));
    } else if (!answer->TicketNum) {
        err = Errorf("erreur de décodage JSON: %w", ErrTicketNumIllisible);
    } else {
        num = *answer->TicketNum;
    }
    if (auto e = WithCloseError(err, res->Close())) {
        return support::Fail(e);
    }
    return num;
}

// Counts a pass while it runs, so that StopUploads can wait for it.
class Sqlco::UploadPass {
public:
    explicit UploadPass(Sqlco& s) : s_(s) {
        std::lock_guard lock(s_.uploadMu_);
        started_ = !s_.uploadsStopped_;
        if (started_) {
            ++s_.uploadsRunning_;
        }
    }
    ~UploadPass() {
        if (!started_) {
            return;
        }
        std::lock_guard lock(s_.uploadMu_);
        --s_.uploadsRunning_;
        s_.uploadCv_.notify_all();
    }
    UploadPass(const UploadPass&) = delete;
    UploadPass& operator=(const UploadPass&) = delete;
    bool started() const { return started_; }

private:
    Sqlco& s_;
    bool started_ = false;
};

bool Sqlco::StopRequested() const {
    std::lock_guard lock(uploadMu_);
    return uploadsStopped_;
}

void Sqlco::StopUploads() {
    std::unique_lock lock(uploadMu_);
    uploadsStopped_ = true;
    uploadCv_.wait(lock, [this] { return uploadsRunning_ == 0; });
}

Error Sqlco::SynchronizeVente(const std::string& token) {
    const UploadPass pass(*this);
    if (!pass.started()) {
        return ErrUploadsStopped;
    }
    const DBHandle db = Handle();
    auto ids = QueryAll<int64_t>(db, "SELECT v_id FROM vente WHERE v_ticket NOT NULL", {},
                                 [](const sql::Stmt& st, int64_t& id) { return st.Read(0, id); });
    if (!ids) {
        return Errorf("local erreur récupération ventes: %w", ids.error());
    }
    std::vector<Error> errs;
    AcceptedSales done(db, db ? (*db)->path() : std::string());
    for (int64_t id : *ids) {
        if (StopRequested()) {
            errs.push_back(Errorf("%w: vente %d et suivantes", ErrUploadsStopped, id));
            break;
        }
        vente::Model v;
        if (auto e = ReadVente(db, id, v)) {
            errs.push_back(Errorf("local error vente %d: %w", id, e));
            continue;
        }
        if (auto e = synchronizeSingleVente(*this, db, token, v, done, errs)) {
            errs.push_back(Errorf("remote error vente %d: %w", v.ID, e));
        }
    }
    done.Flush(errs);
    return support::Join(errs);
}

}  // namespace store
