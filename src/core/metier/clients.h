#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/metier/records.h"
#include "core/validate/validate.h"
#include "support/error.h"
#include "support/timeutil.h"

// Starting a sale for a client: the client code, the client's access window, the
// waiting-list lookups, the unfinished sale, and the e-mail address of a ticket.
namespace metier {

// A typed or scanned client code as a client number: trimmed; a valid EAN-13 code
// loses its check digit; the rest must be a decimal integer, else "%s : %w" with
// ErrCodeNotANumber.
support::Result<int64_t> ClientTextToID(std::string_view text);

// A 12- or 13-character decimal integer (12 read with a leading 0) whose last digit
// is the EAN-13 check digit of the others.
bool ean13validate(std::string_view text);

// Today at 00:00 local time.
support::Time GetToday();

// ErrDateAccesFuture when the first day is after today, ErrDateAccesPassee when
// the last day is before today; both bounds inclusive.
support::Error ValidateAccess(const support::Time& dated, const support::Time& datef);

// The client of the session's point of sale, its access checked, with a new empty
// basket and no payments; "%d : %w" with the store's error when it cannot be read.
support::Result<std::shared_ptr<Client>> GetClient(int64_t id);

// The position of the first parked client with that number, or -1.
int64_t IsClientInAttente(int64_t id);

// The parked client at that position, read again, with its parked basket (the same
// basket object); ErrNoClient for a position outside the list.
support::Result<std::shared_ptr<Client>> GetClientEnAttenteByIndex(int64_t index);

// Takes the parked client back or loads the client and opens an unfinished sale
// for it, then makes it CurrentClient and starts the fetch of its tension history.
support::Error StartVente(int64_t id);

// The address, trimmed, becomes the ticket's ClientEmail when it is one valid
// address (ErrInvalidEmail otherwise: also for a blank, comma, semicolon or
// control character inside, which would name more than one recipient).
support::Error ValidateEmail(std::string_view address, Ticket& ticket);

// Changes the client's address on the server, then locally; ErrUpdateEmail when
// either fails (the local table is left alone when the server step fails).
support::Error UpdateEmailClient(int64_t id, std::string_view address);

// An address for the struct validation.
struct emailWrapper {
    std::string Email;

    std::vector<validate::Field> ValidateFields() const { return {{"Email", "Email", Email}}; }
};

}  // namespace metier
