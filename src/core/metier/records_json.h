#pragma once

#include "core/metier/records.h"
#include "support/json.h"

// The JSON forms of the records: the server's answers decoded with the rules of
// support::json, and the ticket sent for e-mailing. Kept apart from records.h so
// that only the files that read or write JSON include the parser.
namespace metier {

void DecodeJson(support::json::Decoder& d, Pdv& p);
void DecodeJson(support::json::Decoder& d, User& u);
void DecodeJson(support::json::Decoder& d, TensionInfo& t);
void DecodeJson(support::json::Decoder& d, Categorie& c);
void DecodeJson(support::json::Decoder& d, Code& c);

// The line as it travels inside a ticket: keys in field order, absent optional
// values as null.
support::json::Ordered ToJson(const Produit& p);

// The JSON object sent for e-mailing: fields in order, without Libelles and Groupes.
support::json::Ordered ToJson(const Ticket& t);

}  // namespace metier
