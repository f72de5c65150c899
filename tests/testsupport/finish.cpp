/*
 * Takes a basket through cash payment, ticket and posting, then reads the product ids back from
 * the store.
 */
#include "testsupport/finish.h"

#include <gtest/gtest.h>

#include "core/metier/ticket.h"

namespace testsupport {

std::vector<int64_t> FinishAndReadStored(MemoryStore& store, const std::shared_ptr<metier::Client>& client) {
    EXPECT_FALSE(client->AddPaiement("Espèces", "9999"));
    auto ticket = metier::NewTicket(0);
    EXPECT_TRUE(ticket) << ticket.error().message();
    if (!ticket) {
        return {};
    }
    auto number = metier::PostVente(*ticket);
    EXPECT_TRUE(number) << number.error().message();
    std::vector<int64_t> ids;
    auto all = store.GetAllVentes(1);
    // GetAllVentes walks sales by rising id, so the last one is the newest finished sale of point
    // of sale 1.
    const auto sale = all && !all->empty() ? store.GetSale(all->back().ID) : std::nullopt;
    if (sale) {
        for (const auto& l : sale->lines) {
            ids.push_back(l.ProduitID);
        }
    }
    return ids;
}

}  // namespace testsupport
