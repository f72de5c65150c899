/*
 * Reads client codes, loads clients whose access is open, and starts their sales. StartVente ties
 * the steps together: a client on the waiting list is read again and gets its parked basket back,
 * any other is loaded and given a new temporary sale, and the result becomes the shared current
 * client. GetClient is the common way in, so the access dates are checked on both paths. The rest
 * watches the client's budget and checks or stores e-mail addresses.
 */
#include "core/metier/clients.h"

#include "core/beep/beep.h"
#include "core/cfg/preferences.h"
#include "core/metier/errors.h"
#include "core/metier/saisie.h"
#include "core/metier/session.h"
#include "core/metier/state.h"
#include "core/metier/tension.h"
#include "support/gofmt.h"
#include "support/utf8.h"

namespace metier {

namespace {

constexpr int64_t kEAN13Max = 9999999999999;
constexpr const char* kSolidaire = "*SOLIDAIRE*";

// A character that would let one address text name several recipients.
bool SplitsAddress(char32_t cp) {
    return cp == ',' || cp == ';' || cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp < 0xa0) || support::utf8::IsSpace(cp);
}

}  // namespace

bool ean13validate(std::string_view text) {
    // A 12-character text counts as a 13-digit code whose leading zero was lost.
    if (text.size() != 12 && text.size() != 13) {
        return false;
    }
    const auto n = ParseInt(text);
    if (!n || *n < 0 || *n > kEAN13Max) {
        return false;
    }
    // Weights alternate 1, 3 from the leading digit, and the last digit is the check. For
    // 1234567890128 the sum is 26 + 3 * 22 = 92, and 10 - 2 gives the check digit 8. The outer
    // modulo turns a result of 10 into 0.
    int64_t sum = 0;
    for (int k = 12; k >= 1; --k) {
        const int64_t digit = (*n / powersOfTen[static_cast<size_t>(k)]) % 10;
        sum += (k % 2 == 0) ? digit : 3 * digit;
    }
    return *n % 10 == (10 - sum % 10) % 10;
}

support::Result<int64_t> ClientTextToID(std::string_view text) {
    std::string_view t = support::utf8::TrimSpace(text);
    // Only a valid code loses its check digit: "1234567890128" gives 123456789012, while "42" is
    // taken as the ID itself.
    if (ean13validate(t)) {
        t.remove_suffix(1);
    }
    if (const auto n = ParseInt(t)) {
        return *n;
    }
    return support::Fail(support::Errorf("%s : %w", std::string(t), ErrCodeNotANumber));
}

support::Time GetToday() {
    return support::Today();
}

// Both comparisons are strict, so an access that starts or ends today is open.
support::Error ValidateAccess(const support::Time& dated, const support::Time& datef) {
    const support::Time today = GetToday();
    if (dated > today) {
        return ErrDateAccesFuture;
    }
    if (datef < today) {
        return ErrDateAccesPassee;
    }
    return {};
}

support::Result<std::shared_ptr<Client>> GetClient(int64_t id) {
    const auto pdv = GetSession().GetCurrentPdv();
    if (!pdv) {
        return support::Fail(support::Errorf("%d : %w", id, ErrNoUser));
    }
    auto c = GetStore()->GetClient(id, pdv->ID);
    if (!c) {
        return support::Fail(support::Errorf("%d : %w", id, c.error()));
    }
    if (auto err = ValidateAccess(c->Dated, c->Datef)) {
        return support::Fail(err);
    }
    if (c->Solidaire) {
        c->Organization = kSolidaire;
    }
    auto client = std::make_shared<Client>(std::move(*c));
    // Callers write the sale number straight into Panier, so a client returned from here must have
    // a basket.
    client->Panier = std::make_shared<Panier>();
    client->Paiements.clear();
    return client;
}

int64_t IsClientInAttente(int64_t id) {
    const auto list = ClientsEnAttente.Load();
    for (size_t i = 0; i < list->size(); ++i) {
        if ((*list)[i] && (*list)[i]->ID == id) {
            return static_cast<int64_t>(i);
        }
    }
    return -1;
}

support::Result<std::shared_ptr<Client>> GetClientEnAttenteByIndex(int64_t index) {
    const auto list = ClientsEnAttente.Load();
    // The index comes from an earlier look at the list, which may have shrunk since, so it is
    // checked against this snapshot.
    if (index < 0 || index >= static_cast<int64_t>(list->size()) || !(*list)[static_cast<size_t>(index)]) {
        return support::Fail(ErrNoClient);
    }
    const std::shared_ptr<Client> entry = (*list)[static_cast<size_t>(index)];
    // Read again so that the access dates and the client's data are current; the basket is the
    // parked one itself, shared and not copied.
    auto fresh = GetClient(entry->ID);
    if (!fresh) {
        return fresh;
    }
    (*fresh)->Panier = entry->Panier ? entry->Panier : std::make_shared<Panier>();
    return fresh;
}

support::Error StartVente(int64_t id) {
    std::shared_ptr<Client> client;
    if (const int64_t pos = IsClientInAttente(id); pos >= 0) {
        // The entry stays on the waiting list while the sale runs; parking the client again
        // replaces it in place.
        auto parked = GetClientEnAttenteByIndex(pos);
        if (!parked) {
            return parked.error();
        }
        client = *parked;
    } else {
        auto loaded = GetClient(id);
        if (!loaded) {
            return loaded.error();
        }
        client = *loaded;
        auto venteID = GetStore()->CreateTempVente(*client);
        if (!venteID) {
            return venteID.error();
        }
        client->Panier->VenteID = *venteID;
    }
    // Set only once everything above succeeded, so a failed start leaves the former current client
    // in place.
    CurrentClient = client;
    fetchTension(client);
    return {};
}

// BudgetDepasse remembers the overrun so that the beep sounds once per crossing. With Solde at
// 2000, a total of 2500 beeps, 2600 stays silent, and 1900 clears the flag so the next overrun
// beeps again. A total equal to Solde is within budget.
void Client::CheckBudget() {
    const int64_t total = Panier ? Panier->ParticipationTotale : 0;
    if (Solde >= total) {
        BudgetDepasse = false;
        return;
    }
    if (!BudgetDepasse) {
        BudgetDepasse = true;
        beep::Play(cfg::GetVolume());
    }
}

support::Error ValidateEmail(std::string_view address, Ticket& ticket) {
    const std::string_view t = support::utf8::TrimSpace(address);
    // Walks by character, not by byte, so that spaces and control characters outside ASCII are
    // found too.
    for (size_t i = 0; i < t.size();) {
        const auto d = support::utf8::DecodeAt(t, i);
        if (SplitsAddress(d.cp)) {
            return ErrInvalidEmail;
        }
        i += d.len;
    }
    if (validate::Run(emailWrapper{std::string(t)})) {
        return ErrInvalidEmail;
    }
    // The ticket is written only here, so a refused address leaves its former one.
    ticket.ClientEmail = std::string(t);
    return {};
}

support::Error UpdateEmailClient(int64_t id, std::string_view address) {
    const std::string email(support::utf8::TrimSpace(address));
    const auto store = GetStore();
    // When this first write fails the second is not tried, so the store's own record keeps its old
    // address; both failures give the same error.
    if (store->PutClientEmail(id, email, GetSession().GetToken())) {
        return ErrUpdateEmail;
    }
    if (store->UpdateEmailClient(id, email)) {
        return ErrUpdateEmail;
    }
    return {};
}

}  // namespace metier
