#pragma once

#include <random>
#include <string>

#include "data/store/sqldb.h"
#include "support/error.h"

// The parts of a large shop (100 000 products with two codes each, 300 000
// stock rows, 200 categories) that the benchmarks over a real database share.
namespace benchshop {

constexpr int kProduits = 100000;
constexpr int kCodesParProduit = 2;
constexpr int kStockParProduit = 3;
constexpr int kCategories = 200;

// The k-th code of a product, on thirteen digits.
std::string CodeOf(int produit, int k);

// Ends the benchmark with the error, which set-up code cannot recover from.
void Must(const support::Error& err, const char* what);

// Sales point 1 with its ticket counter, and the categories: the first ten at
// the top, each other one under one of those.
void InsertPdvAndCategories(store::sql::Conn& c, std::mt19937& rng);

// The codes of every product, inserted in no particular order.
void InsertCodes(store::sql::Conn& c, std::mt19937& rng);

}  // namespace benchshop
