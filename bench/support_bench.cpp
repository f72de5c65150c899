/*
 * Times wrapping an existing error with Errorf and formatting a double with %v.
 */
#include <benchmark/benchmark.h>

#include "support/error.h"
#include "support/gofmt.h"

namespace {

const support::Error kNotFound = support::Error::New("produit introuvable");

void BM_ErrorfWrap(benchmark::State& state) {
    for (auto _ : state) {
        support::Error e = support::Errorf("%s : %w", "3017620422003", kNotFound);
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_ErrorfWrap);

void BM_FloatShortest(benchmark::State& state) {
    double v = 12.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(support::Sprintf("%v", v));
        // Each pass formats a different double, 12.5 and then about 12.51, so the timing does not
        // rest on one value.
        v += 0.01;
    }
}
BENCHMARK(BM_FloatShortest);

}  // namespace
