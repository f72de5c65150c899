/*
 * Generates rows of a shop and ends the process on the first error. The inserts draw on the
 * caller's random generator, so with a fixed seed the data depends on the order in which these
 * functions are called. The codes refer to products 1 to kProduits, whose own rows the caller
 * inserts.
 */
#include "benchshop/shop_data.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace benchshop {

std::string CodeOf(int produit, int k) {
    char buf[32];
    // Product 5 with k = 1 gives 5 * 2 + 1 = 11, hence 3000000000011. Codes are distinct only
    // while k stays below kCodesParProduit: k = 2 would give product 6's first code.
    std::snprintf(buf, sizeof buf, "3%012d", produit * kCodesParProduit + k);
    return buf;
}

void Must(const support::Error& err, const char* what) {
    if (err) {
        std::fprintf(stderr, "%s: %s\n", what, err.message().c_str());
        std::fflush(stderr);
        // _Exit runs no destructors and no exit handlers.
        std::_Exit(1);
    }
}

void InsertPdvAndCategories(store::sql::Conn& c, std::mt19937& rng) {
    Must(c.Exec("INSERT INTO pdv (pv_id, pv_nom, pv_ligne1, pv_ligne2, pv_cp, pv_ville, pv_tel, pv_email, "
                "pv_bloque, pv_ticket) VALUES (1, 'Épicerie', '', '', '', '', '', '', 0, 0)"),
         "pdv");
    Must(c.Exec("INSERT INTO ticket_counter VALUES (1, 0)"), "counter");
    auto cat = c.Prepare("INSERT INTO categories VALUES (?, ?, ?, 0)");
    Must(cat ? support::Error() : cat.error(), "categories");
    for (int i = 1; i <= kCategories; ++i) {
        Must(cat->Exec({i, "Catégorie " + std::to_string(i), i <= 10 ? 0 : 1 + static_cast<int>(rng() % 10)}),
             "categorie");
    }
}

void InsertCodes(store::sql::Conn& c, std::mt19937& rng) {
    std::vector<std::pair<std::string, int>> codes;
    for (int p = 1; p <= kProduits; ++p) {
        for (int k = 0; k < kCodesParProduit; ++k) {
            codes.emplace_back(CodeOf(p, k), p);
        }
    }
    std::shuffle(codes.begin(), codes.end(), rng);
    auto code = c.Prepare("INSERT INTO code (cod_value, cod_prod) VALUES (?, ?)");
    Must(code ? support::Error() : code.error(), "codes");
    for (const auto& [value, p] : codes) {
        Must(code->Exec({value, p}), "code");
    }
}

}  // namespace benchshop
