// The demo shop is believable and its guide says what the shop holds.
#include "shop.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace central = testsupport::central;

// The guide's block of one title: its line and the wrapped lines below it.
std::string Block(const std::string& guide, const std::string& title) {
    // A missing title gives an empty block, so Matches finds nothing in it and the tests fail on
    // their check for an empty list.
    const size_t at = guide.find(title);
    if (at == std::string::npos) {
        return {};
    }
    size_t end = at;
    // A line belongs to the block when its third character is a space. After a newline, "    more"
    // continues the block and "  Title" ends it. Stepping past the newline lets the next search
    // move on.
    while ((end = guide.find('\n', end)) != std::string::npos && end + 3 < guide.size() && guide[end + 3] == ' ') {
        ++end;
    }
    return guide.substr(at + title.size(), end == std::string::npos ? std::string::npos : end - at - title.size());
}

// Returns the first capture group of each match, so the expression must have one. The iterator
// refers to both arguments without copying them, and they stay alive for the whole call.
std::vector<std::string> Matches(const std::string& text, const std::regex& re) {
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
        out.push_back((*it)[1].str());
    }
    return out;
}

// Lookup tables over a fixture. They hold pointers to its products and clients, so the fixture
// must outlive the index and those lists must not change while it is in use.
struct Index {
    explicit Index(const central::Fixture& f) {
        for (const auto& c : f.codes) {
            byCode[c.Value] = c.ProduitID;
        }
        for (const auto& p : f.produits) {
            produits[p.ID] = &p;
        }
        for (const auto& s : f.stocks) {
            // A product can have several stock lines, and their quantities add up. One without any
            // gets no entry, and at() then throws in the tests.
            stock[s.ProduitID] += s.Quantite;
        }
        for (const auto& c : f.clients) {
            clients[c.ID] = &c;
        }
    }
    const central::Produit& Produit(const std::string& code) const { return *produits.at(byCode.at(code)); }
    std::map<std::string, int64_t> byCode;
    std::map<int64_t, const central::Produit*> produits;
    std::map<int64_t, int64_t> stock;
    std::map<int64_t, const central::Client*> clients;
};

TEST(DemoShopTest, WeighedProductsHoldKilogramsExceptThoseTheGuideCallsShort) {
    const central::Fixture shop = demoshop::Shop();
    const Index idx(shop);
    const std::string guide = demoshop::Guide(shop);
    const auto shortCodes = Matches(Block(guide, "Short in stock on purpose:"), std::regex(R"(\b(p\d+)\b)"));
    ASSERT_FALSE(shortCodes.empty()) << guide;
    int weighed = 0;
    for (const auto& p : shop.produits) {
        // The guide writes a product as p and its ID, so product 12 is looked for as "p12".
        const bool isShort = std::ranges::find(shortCodes, "p" + std::to_string(p.ID)) != shortCodes.end();
        if (p.VenduPoids) {
            ++weighed;
            if (!isShort) {
                EXPECT_GE(idx.stock.at(p.ID), 4000) << p.Nom;  // grams
            }
        }
        if (isShort) {
            // Short means under 1000 grams for a weighed product, and at most one piece for the
            // others.
            EXPECT_LT(idx.stock.at(p.ID), p.VenduPoids ? 1000 : 2) << p.Nom;
        }
    }
    // Without this, a shop with no weighed products would pass the loop unchecked.
    EXPECT_GT(weighed, 0);
}

TEST(DemoShopTest, GuideNamesCodesAndClientsThatAreWhatItSays) {
    const central::Fixture shop = demoshop::Shop();
    const Index idx(shop);
    const std::string guide = demoshop::Guide(shop);
    const std::regex code(R"(\b(p\d+)\b)");
    // Exactly four digits starting with 1, such as 1001, so a number like 2026 or 11001 in the
    // same block is not taken for a client.
    const std::regex client(R"(\b(1\d{3})\b)");
    struct ProductCase {
        const char* title;
        std::function<bool(const central::Produit&)> holds;
    };
    // The titles must match the guide's wording exactly. The check goes one way: each product
    // named must have the property, but a product that has it may be absent from the guide.
    const ProductCase products[] = {
        {"Weighed (quantity in kg):", [](const central::Produit& p) { return p.VenduPoids; }},
        {"Under tension (tone, banner):", [](const central::Produit& p) { return p.Tension; }},
        {"Refused to solidarity clients:", [](const central::Produit& p) { return !p.Solidaire; }},
    };
    for (const auto& tc : products) {
        const auto codes = Matches(Block(guide, tc.title), code);
        EXPECT_FALSE(codes.empty()) << tc.title << "\n" << guide;
        for (const auto& c : codes) {
            EXPECT_TRUE(tc.holds(idx.Produit(c))) << tc.title << " " << c;
        }
    }
    struct ClientCase {
        const char* title;
        std::function<bool(const central::Client&)> holds;
    };
    const ClientCase clients[] = {
        {"Solidarity clients:", [](const central::Client& c) { return c.Solidaire; }},
        {"Clients with a message:", [](const central::Client& c) { return !c.Message.empty(); }},
        {"Clients near their budget:", [](const central::Client& c) { return c.Solde < 2000; }},
    };
    for (const auto& tc : clients) {
        const auto ids = Matches(Block(guide, tc.title), client);
        EXPECT_FALSE(ids.empty()) << tc.title << "\n" << guide;
        for (const auto& id : ids) {
            EXPECT_TRUE(tc.holds(*idx.clients.at(std::stoll(id)))) << tc.title << " " << id;
        }
    }
}

TEST(DemoShopTest, SavedShopServesTheSameAnswers) {
    central::Fixture shop = demoshop::Shop();
    // One client without a last visit and one with a fixed time and offset, so the round trip
    // covers both states of the optional value.
    shop.clients[0].DernierPassage.reset();
    shop.clients[1].DernierPassage = "2026-11-02T10:15:00+01:00";
    auto back = central::Fixture::Parse(shop.Dump());
    ASSERT_TRUE(back) << back.error().message();
    // Compares the rendered answers rather than the fields, so what counts is that a client of the
    // server sees no difference after a reload.
    for (std::string_view ep : central::kReferenceEndpoints) {
        EXPECT_EQ(back->Render(ep), shop.Render(ep)) << ep;
    }
    for (const auto& c : shop.clients) {
        EXPECT_EQ(back->RenderTension(c.ID), shop.RenderTension(c.ID)) << c.ID;
    }
    ASSERT_EQ(back->users.size(), shop.users.size());
    EXPECT_EQ(back->users[0].password, shop.users[0].password);
    EXPECT_EQ(back->token, shop.token);

    // Parse must refuse valid JSON of the wrong shape as well as text that is not JSON.
    EXPECT_FALSE(central::Fixture::Parse("{\"pdv\": 3}"));
    EXPECT_FALSE(central::Fixture::Parse("not json"));
}

}  // namespace
