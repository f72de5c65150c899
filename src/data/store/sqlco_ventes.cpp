// Sales storage: unfinished sales and their lines, finished sales with the
// ticket counter.
#include <utility>

#include "data/store/query.h"
#include "data/store/sqlco.h"
#include "support/gofmt.h"
#include "support/log.h"

namespace store {

using sql::Col;
using sql::Named;
using support::Error;
using support::Errorf;
using support::Result;

namespace {

// Writes the fixed error and its cause on the standard log.
void LogFailure(const Error& fixed, const Error& cause) {
    support::log::Printf("%v %v", fixed, cause);
}

// Gives the rows read, or logs the failure and gives the fixed error alone.
template <class T>
Result<std::vector<T>> LoggedRows(const Error& fixed, Result<std::vector<T>> rows) {
    if (!rows) {
        LogFailure(fixed, rows.error());
        return support::Fail(fixed);
    }
    return rows;
}

// Deletes an unfinished sale and its lines inside the caller's transaction. A
// sale that is already gone, or that is finished, is left as it is.
Error DeleteTempVente(sql::Conn& conn, int64_t venteID) {
    // The ticket test sits in the DELETE itself, so one statement both checks that the sale is
    // unfinished and removes it. An id that is unknown or already has a ticket simply matches no
    // row.
    if (auto err = conn.Exec("DELETE FROM vente WHERE v_id = ? AND v_ticket IS NULL", {venteID})) {
        return Errorf("erreur lors de la suppression de la vente: %w", err);
    }
    // Changes() counts the rows of the latest statement on this connection, so it has to be read
    // before another DELETE runs. Going on with zero rows would strip the lines of a finished
    // sale, since both kinds of sale keep their lines in vente_d.
    if (conn.Changes() == 0) {
        return {};
    }
    if (auto err = conn.Exec("DELETE FROM vente_d WHERE vd_vid = ?", {venteID})) {
        return Errorf("erreur lors de la suppression des détails de vente: %w", err);
    }
    return {};
}

// Stores the sale, its lines and the counter step; gives the ticket number.
Result<int64_t> StoreVente(sql::Conn& conn, const vente::Model& sale, const std::vector<metier::VenteD>& lines,
                           int64_t tempVenteID) {
    // The counter is raised first and read back after, so with last_ticket at 41 this sale gets
    // 42. Both steps belong to the caller's transaction: if a later step fails, the rollback puts
    // 41 back and the next sale takes 42, leaving no gap.
    if (auto err = conn.Exec("UPDATE ticket_counter SET last_ticket = last_ticket + 1 WHERE pv_id = ?", {sale.PdvID})) {
        return support::Fail(Errorf("%w : %w", ErrUpdateLastTicket, err));
    }
    int64_t ticket = 0;
    if (auto err = conn.QueryRow("SELECT last_ticket FROM ticket_counter WHERE pv_id = ?", {sale.PdvID},
                                 [&](const sql::Stmt& st) { return st.Read(0, ticket); })) {
        return support::Fail(Errorf("%w : %w", ErrGetLastTicket, err));
    }

    // The ticket comes from the counter just read, and sale.Ticket and sale.ID are ignored. A
    // non-null v_ticket is what marks the row as finished, so once committed it is picked up by
    // SynchronizeVente and is no longer listed by GetVentesEnCours.
    if (auto err = conn.Exec(
            "INSERT INTO vente (v_pdv, v_client, v_date, v_total, v_rendu, v_caisse, v_faitpar, v_ticket, v_mp_esp, "
            "v_mp_chq, v_mp_cb, v_mp_autre, v_mp_r1, v_mp_r2, v_mp_r3, v_mp_r4, v_total_reel) VALUES (:v_pdv, "
            ":v_client, :v_date, :v_total, :v_rendu, :v_caisse, :v_faitpar, :v_ticket, :v_mp_esp, :v_mp_chq, "
            ":v_mp_cb, :v_mp_autre, :v_mp_r1, :v_mp_r2, :v_mp_r3, :v_mp_r4, :v_total_reel)",
            {Named{"v_pdv", sale.PdvID}, Named{"v_client", sale.ClientID}, Named{"v_date", sale.Date},
             Named{"v_total", sale.Total}, Named{"v_rendu", sale.Rendu}, Named{"v_caisse", sale.Caisse},
             Named{"v_faitpar", sale.FaitPar}, Named{"v_ticket", ticket}, Named{"v_mp_esp", sale.MpEsp},
             Named{"v_mp_chq", sale.MpChq}, Named{"v_mp_cb", sale.MpCb}, Named{"v_mp_autre", sale.MpAutre},
             Named{"v_mp_r1", sale.MpR1}, Named{"v_mp_r2", sale.MpR2}, Named{"v_mp_r3", sale.MpR3},
             Named{"v_mp_r4", sale.MpR4}, Named{"v_total_reel", sale.TotalReel}})) {
        return support::Fail(Errorf("%w : %w", ErrInsertVente, err));
    }
    // The engine gives the new row's id without a failure of its own.
    const int64_t venteID = conn.LastInsertRowID();

    // The sale's row id had to be taken before this point, because each line inserted below
    // replaces the connection's last row id. The statement is obtained once and run again for each
    // line.
    auto insertLine = conn.Cached(
        "INSERT INTO vente_d (vd_vid, vd_produit, vd_qte, vd_prix, vd_part, vd_remise, vd_partpourcent, vd_code) "
        "VALUES (:vd_vid, :vd_produit, :vd_qte, :vd_prix, :vd_part, :vd_remise, :vd_partpourcent, :vd_code)");
    if (!insertLine) {
        return support::Fail(Errorf("%w : %w", ErrInsertVenteD, insertLine.error()));
    }
    for (const metier::VenteD& l : lines) {
        // Lines are attached to venteID, not to l.Vid, which may still name the unfinished sale
        // they came from. The discount is stored as an amount only: vd_remisepourcent is not
        // written here, unlike in CreateTempVenteD.
        if (auto err = (*insertLine)
                           ->Exec({Named{"vd_vid", venteID}, Named{"vd_produit", l.ProduitID},
                                   Named{"vd_qte", l.Quantite}, Named{"vd_prix", l.Prix},
                                   Named{"vd_part", l.Participation}, Named{"vd_remise", l.RemiseMontant},
                                   Named{"vd_partpourcent", l.PartPourcent}, Named{"vd_code", l.CodeProduit}})) {
            return support::Fail(Errorf("%w : %w", ErrInsertVenteD, err));
        }
    }

    // The balance goes down by the sale's total: 50 with a total of 20 becomes 30. The last visit
    // only moves forward: with day 10 stored, a sale of day 8 leaves it and one of day 12 replaces
    // it. The comparison works on the values as stored, so dates must be written in a form that
    // sorts by time.
    if (auto err =
            conn.Exec("UPDATE client SET c_solde = c_solde - :total, c_dernpass = CASE WHEN c_dernpass IS "
                      "NULL OR c_dernpass < :date THEN :date ELSE c_dernpass END WHERE c_id = :client_id",
                      {Named{"total", sale.Total}, Named{"date", sale.Date}, Named{"client_id", sale.ClientID}})) {
        return support::Fail(Errorf("%w : %w", ErrUpdateClient, err));
    }

    // The unfinished sale that held the basket goes in the same transaction, so
    // that a basket is never both stored and still open.
    if (tempVenteID != 0) {
        // Zero means that no unfinished sale held the basket. The new sale's lines carry their own
        // venteID, so this removes only the old copies. Should the new row have received the id of
        // a sale deleted earlier, its ticket keeps DeleteTempVente from touching it.
        if (auto err = DeleteTempVente(conn, tempVenteID)) {
            return support::Fail(err);
        }
    }
    return ticket;
}

// Serves GetVentesD, whose SELECT lists the same ten columns in the same order; a column added to
// one must be added to the other.
Error ScanVenteD(const sql::Stmt& st, metier::VenteD& l) {
    return st.Scan(Col("vd_id", l.ID), Col("vd_vid", l.Vid), Col("vd_produit", l.ProduitID),
                   Col("vd_code", l.CodeProduit), Col("vd_qte", l.Quantite), Col("vd_prix", l.Prix),
                   Col("vd_part", l.Participation), Col("vd_remise", l.RemiseMontant),
                   Col("vd_remisepourcent", l.RemisePourcent), Col("vd_partpourcent", l.PartPourcent));
}

}  // namespace

// Opens a basket as a vente row whose ticket is NULL, the state that the other methods here test
// for. Its id is what lines must carry in Vid and what PostLocalVente takes as tempVenteID.
Result<int64_t> Sqlco::CreateTempVente(const metier::Client& client) {
    auto db = Handle();
    if (!db) {
        return support::Fail(Errorf("%w : %w", ErrTempoVente, db.error()));
    }
    // One connection is held for both the INSERT and the id read after it. The last row id belongs
    // to a connection, so reading it through another one could give the id of a different insert.
    auto conn = (*db)->Acquire();
    if (!conn) {
        return support::Fail(Errorf("%w : %w", ErrTempoVente, conn.error()));
    }
    // SQLite's datetime('now') gives UTC text to the second, not local time.
    if (auto err =
            (*conn)->Exec("INSERT INTO vente (v_client, v_pdv, v_ticket, v_date) VALUES (?, ?, NULL, datetime('now'))",
                          {client.ID, client.PdvID})) {
        return support::Fail(Errorf("%w : %w", ErrTempoVente, err));
    }
    return (*conn)->LastInsertRowID();
}

// Gives the new line's id, which the update and delete methods below need; line.ID is not read. As
// in CreateTempVente, the connection stays held until that id has been read.
Result<int64_t> Sqlco::CreateTempVenteD(const metier::VenteD& line) {
    auto db = Handle();
    if (!db) {
        return support::Fail(db.error());
    }
    auto conn = (*db)->Acquire();
    if (!conn) {
        return support::Fail(conn.error());
    }
    if (auto err = (*conn)->Exec(
            "INSERT INTO vente_d (vd_vid, vd_produit, vd_code, vd_qte, vd_prix, vd_part, vd_remise, "
            "vd_remisepourcent, vd_partpourcent) VALUES (:vd_vid, :vd_produit, :vd_code, :vd_qte, :vd_prix, "
            ":vd_part, :vd_remise, :vd_remisepourcent, :vd_partpourcent)",
            {Named{"vd_vid", line.Vid}, Named{"vd_produit", line.ProduitID}, Named{"vd_code", line.CodeProduit},
             Named{"vd_qte", line.Quantite}, Named{"vd_prix", line.Prix}, Named{"vd_part", line.Participation},
             Named{"vd_remise", line.RemiseMontant}, Named{"vd_remisepourcent", line.RemisePourcent},
             Named{"vd_partpourcent", line.PartPourcent}})) {
        return support::Fail(err);
    }
    return (*conn)->LastInsertRowID();
}

// Rewrites a line's code and figures but leaves its product as it is. The line must match on both
// its own id and its sale's id; if the pair does not match, nothing changes and no error is raised
// by the UPDATE.
Error Sqlco::UpdateTempVenteD(const metier::VenteD& line) {
    auto db = Handle();
    if (!db) {
        return db.error();
    }
    return (*db)->Exec(
        "UPDATE vente_d SET vd_code = :vd_code, vd_qte = :vd_qte, vd_prix = :vd_prix, vd_part = :vd_part, "
        "vd_remise = :vd_remise, vd_remisepourcent = :vd_remisepourcent, vd_partpourcent = :vd_partpourcent "
        "WHERE vd_id = :vd_id AND vd_vid = :vd_vid",
        {Named{"vd_code", line.CodeProduit}, Named{"vd_qte", line.Quantite}, Named{"vd_prix", line.Prix},
         Named{"vd_part", line.Participation}, Named{"vd_remise", line.RemiseMontant},
         Named{"vd_remisepourcent", line.RemisePourcent}, Named{"vd_partpourcent", line.PartPourcent},
         Named{"vd_id", line.ID}, Named{"vd_vid", line.Vid}});
}

// Only the quantity changes. The discount amount and the other figures stay as stored, so a caller
// that derives them from the quantity has to write them itself.
Error Sqlco::UpdateQuantiteVenteD(int64_t quantite, int64_t lineID) {
    auto db = Handle();
    if (!db) {
        return db.error();
    }
    return (*db)->Exec("UPDATE vente_d SET vd_qte = ? WHERE vd_id = ?", {quantite, lineID});
}

// Both columns are written on each call, so an empty optional replaces the stored value instead of
// keeping it. This way an old percentage cannot remain beside a new amount.
Error Sqlco::UpdateRemiseVenteD(std::optional<int64_t> montant, std::optional<int64_t> pourcent, int64_t lineID) {
    auto db = Handle();
    if (!db) {
        return db.error();
    }
    return (*db)->Exec("UPDATE vente_d SET vd_remise = ?, vd_remisepourcent = ? WHERE vd_id = ?",
                       {montant, pourcent, lineID});
}

Error Sqlco::DeleteVenteD(int64_t venteID, int64_t lineID) {
    auto db = Handle();
    if (!db) {
        return db.error();
    }
    return (*db)->Exec("DELETE FROM vente_d WHERE vd_id = ? AND vd_vid = ?", {lineID, venteID});
}

// Unlike DeleteTempVente, this has no ticket condition: a finished sale is deleted too, even one
// still waiting for upload. The ticket counter and the client's balance are left as they are.
Error Sqlco::DeleteVente(int64_t venteID) {
    auto db = Handle();
    if (!db) {
        return Errorf("%w : %w", ErrBeginX, db.error());
    }
    auto tx = (*db)->Begin();
    if (!tx) {
        return Errorf("%w : %w", ErrBeginX, tx.error());
    }
    // Stays empty when both deletions succeed. End receives it and settles the transaction
    // accordingly, so the sale and its lines go together or not at all.
    Error step;
    if (auto err = (*tx)->Exec("DELETE FROM vente WHERE v_id = ?", {venteID})) {
        step = Errorf("erreur lors de la suppression de la vente: %w", err);
    } else if (auto err2 = (*tx)->Exec("DELETE FROM vente_d WHERE vd_vid = ?", {venteID})) {
        step = Errorf("erreur lors de la suppression des détails de vente: %w", err2);
    }
    return tx->End(step);
}

// Runs StoreVente in a single transaction, so the counter, sale, lines, client balance and basket
// removal take effect together.
Result<int64_t> Sqlco::PostLocalVente(const vente::Model& sale, const std::vector<metier::VenteD>& lines,
                                      int64_t tempVenteID) {
    auto db = Handle();
    if (!db) {
        return support::Fail(Errorf("%w : %w", ErrBeginX, db.error()));
    }
    auto tx = (*db)->Begin();
    if (!tx) {
        return support::Fail(Errorf("%w : %w", ErrBeginX, tx.error()));
    }
    auto ticket = StoreVente(tx->conn(), sale, lines, tempVenteID);
    // End is called on success and on failure alike, with the failure of StoreVente if there was
    // one. The ticket number is handed out only after End reports no error, so a number whose sale
    // was not committed never reaches the caller.
    if (auto err = tx->End(ticket ? Error() : ticket.error())) {
        return support::Fail(err);
    }
    return *ticket;
}

// Removes the baskets of one v_pdv that have no lines. The subquery looks at the v_id of each
// candidate row, so a basket with even one line stays, as do finished sales.
Error Sqlco::CleanVentesEnCours(int64_t pdvID) {
    auto db = Handle();
    Error err = db ? (*db)->Exec(
                         "DELETE FROM vente WHERE v_pdv = ? AND v_ticket IS NULL AND NOT EXISTS "
                         "(SELECT 1 FROM vente_d WHERE vd_vid = v_id)",
                         {pdvID})
                   : db.error();
    if (err) {
        LogFailure(ErrCleanVente, err);
        return ErrCleanVente;
    }
    return {};
}

// Lists open baskets in order of id. Only the id, client and date are read, so the other fields of
// each model keep their initial values.
Result<std::vector<vente::Model>> Sqlco::GetVentesEnCours(int64_t pdvID) {
    auto rows = QueryAll<vente::Model>(Handle(),
                                       "SELECT v_id, v_client, v_date FROM vente WHERE v_pdv = ? AND v_ticket IS NULL "
                                       "ORDER BY v_id",
                                       {pdvID}, [](const sql::Stmt& st, vente::Model& v) {
                                           return st.Scan(Col("v_id", v.ID), Col("v_client", v.ClientID),
                                                          Col("v_date", v.Date));
                                       });
    return LoggedRows(ErrGetVentes, std::move(rows));
}

Result<std::vector<metier::VenteD>> Sqlco::GetVentesD(int64_t venteID) {
    auto rows = QueryAll<metier::VenteD>(Handle(),
                                         "SELECT vd_id, vd_vid, vd_produit, vd_code, vd_qte, vd_prix, vd_part, "
                                         "vd_remise, vd_remisepourcent, vd_partpourcent FROM vente_d WHERE vd_vid = ? "
                                         "ORDER BY vd_id",
                                         {venteID}, ScanVenteD);
    return LoggedRows(ErrGetVentesD, std::move(rows));
}

// Counts finished sales still in the local file; the upload deletes those the server has taken, so
// the number falls as it proceeds. COUNT(*) yields a row even when nothing matches, so no sales
// gives 0 and not an error.
Result<int64_t> Sqlco::CountVentes(int64_t pdvID) {
    int64_t n = 0;
    Error err = QueryRow(Handle(), "SELECT COUNT(*) FROM vente WHERE v_pdv = ? AND v_ticket NOT NULL", {pdvID},
                         [&](const sql::Stmt& st) { return st.Read(0, n); });
    if (err) {
        LogFailure(ErrCountVentes, err);
        return support::Fail(ErrCountVentes);
    }
    return n;
}

// Uses the same condition as the query in SynchronizeVente, so it covers the sales of every v_pdv
// that an upload pass would go through.
Result<int64_t> Sqlco::CountAllVentes() {
    int64_t n = 0;
    Error err = QueryRow(Handle(), "SELECT COUNT(*) FROM vente WHERE v_ticket NOT NULL", {},
                         [&](const sql::Stmt& st) { return st.Read(0, n); });
    if (err) {
        LogFailure(ErrCountVentes, err);
        return support::Fail(ErrCountVentes);
    }
    return n;
}

// Despite the name, it covers one v_pdv and only finished sales. The CAST makes v_total_reel an
// integer by dropping any fraction, so 12.7 reads as 12, and the alias keeps the column name that
// the scan refers to.
Result<std::vector<vente::Model>> Sqlco::GetAllVentes(int64_t pdvID) {
    auto rows = QueryAll<vente::Model>(
        Handle(),
        "SELECT v_id, v_ticket, v_client, v_total, v_date, v_pdv, CAST(v_total_reel as int) as "
        "v_total_reel FROM vente WHERE v_pdv = ? AND v_ticket NOT NULL ORDER BY v_id",
        {pdvID}, [](const sql::Stmt& st, vente::Model& v) {
            return st.Scan(Col("v_id", v.ID), Col("v_ticket", v.Ticket), Col("v_client", v.ClientID),
                           Col("v_total", v.Total), Col("v_date", v.Date), Col("v_pdv", v.PdvID),
                           Col("v_total_reel", v.TotalReel));
        });
    return LoggedRows(ErrGetVentes, std::move(rows));
}

}  // namespace store
