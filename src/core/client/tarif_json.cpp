/*
 * Reads a tariff from JSON and fails the decode when Reduc lies outside 0 to 100.
 */
#include "core/client/tarif_json.h"

namespace client {

void DecodeJson(support::json::Decoder& d, Tarif& t) {
    d.Field("ID", t.ID)
        .Field("ClientID", t.ClientID)
        .Field("CategorieID", t.CategorieID)
        .Field("Produit", t.Produit)
        .Field("QuantiteMax", t.QuantiteMax)
        .Field("Reduc", t.Reduc)
        .Field("Nprix", t.Nprix)
        .Field("Debut", t.Debut)
        .Field("Fin", t.Fin);
    // An earlier decoding error is kept; the range is checked only once the fields were read
    // without one.
    if (!d.error()) {
        if (auto err = CheckPourcent("Reduc", t.Reduc)) {
            d.Fail(err);
        }
    }
}

}  // namespace client
