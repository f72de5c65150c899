#include "core/client/tarif.h"

#include "support/utf8.h"

namespace client {

void Tarif::DecodeJson(support::json::Decoder& d) {
    d.Field("ID", ID)
        .Field("ClientID", ClientID)
        .Field("CategorieID", CategorieID)
        .Field("Produit", Produit)
        .Field("QuantiteMax", QuantiteMax)
        .Field("Reduc", Reduc)
        .Field("Nprix", Nprix)
        .Field("Debut", Debut)
        .Field("Fin", Fin);
}

std::string Initiale(std::string_view s) {
    return std::string(support::utf8::First(s));
}

}  // namespace client
