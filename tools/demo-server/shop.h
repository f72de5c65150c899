#pragma once

#include <string>

#include "testsupport/central_fixture.h"

// The shop the demo serves and the short guide printed beside the logins.
namespace demoshop {

// The demo fixture made believable for trying the till by hand: weighed
// products hold kilograms of stock, a few products are short on purpose and a
// few clients are close to the end of their budget.
testsupport::central::Fixture Shop();

// Codes and client numbers worth trying, read from the fixture: weighed
// products, products under tension, products refused to solidarity clients,
// products short in stock, solidarity clients, clients with a message and
// clients near their budget.
std::string Guide(const testsupport::central::Fixture& f);

}  // namespace demoshop
