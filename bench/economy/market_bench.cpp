// The market overview of every marketplace answer: the active offers of all
// players grouped into one line per traded kind of item.
#include <benchmark/benchmark.h>

#include <vector>

#include "sim/economy/marketplace_authority.h"

namespace quill::sim {
namespace {

// Offers of many owners over `kinds` kinds of item, each kind in several
// enhance levels and with and without an element, as a busy market holds.
std::vector<MarketplaceOffer> marketOf(std::int64_t offers, std::int64_t kinds) {
  std::vector<MarketplaceOffer> out;
  out.reserve(static_cast<std::size_t>(offers));
  for (std::int64_t i = 0; i < offers; ++i) {
    MarketplaceOffer o;
    o.id = "mkt_" + std::to_string(i);
    o.side = i % 3 == 0 ? MarketplaceSide::buy : MarketplaceSide::sell;
    const std::int64_t kind = (i * 7919) % kinds;
    o.key = kind == 0 ? MarketplaceItemKey::coin()
                      : MarketplaceItemKey::item(100 + kind / 8, kind % 4, 0,
                                                 kind % 8 < 4 ? std::nullopt : std::optional<std::string>("fire"));
    o.unitPriceGold = 10 + i % 500;
    o.remainingQuantity = 1 + i % 20;
    out.push_back(std::move(o));
  }
  return out;
}

void BM_MarketSummaries(benchmark::State& state) {
  const std::vector<MarketplaceOffer> offers = marketOf(state.range(0), state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(MarketplaceAuthority::summaries(offers));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MarketSummaries)->Args({1'000, 100})->Args({10'000, 1'000})->Args({100'000, 4'000});

}  // namespace
}  // namespace quill::sim

BENCHMARK_MAIN();
