// Encode and decode of a batch of 1,000 mixed events, beside a plain JSON
// parse and dump of the same bytes as the baseline.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "sim/protocol/codec.h"
#include "sim/protocol/wire_parse.h"

namespace {

using namespace quill::sim;

std::vector<SimEvent> mixedBatch() {
  std::vector<SimEvent> events;
  events.reserve(1000);
  for (int i = 0; i < 1000; ++i) {
    events.push_back(sampleEvent(static_cast<EventKind>(static_cast<std::size_t>(i) % kEventKindCount), i));
  }
  return events;
}

std::string batchText(const std::vector<SimEvent>& events) {
  wire::Json array = wire::Json::array();
  for (const auto& e : events) array.push_back(simEventToJson(e));
  return wire::dumpWireJson(array);
}

void BM_EncodeBatch(benchmark::State& state) {
  const auto events = mixedBatch();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = simEventsToWireText(events);
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_EncodeBatch);

void BM_DecodeBatch(benchmark::State& state) {
  const std::string text = batchText(mixedBatch());
  for (auto _ : state) {
    const auto events = simEventsFromWireText(text);
    benchmark::DoNotOptimize(events.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeBatch);

// The tree path: the frame parsed to a tree, the events read from it.
void BM_DecodeBatchViaTree(benchmark::State& state) {
  const std::string text = batchText(mixedBatch());
  for (auto _ : state) {
    const auto events = simEventsFromWire(wire::parseWireJson(text));
    benchmark::DoNotOptimize(events.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeBatchViaTree);

void BM_ParseWireJson(benchmark::State& state) {
  const std::string text = batchText(mixedBatch());
  for (auto _ : state) {
    auto j = wire::parseWireJson(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseWireJson);

void BM_BaselinePlainJsonParse(benchmark::State& state) {
  const std::string text = batchText(mixedBatch());
  for (auto _ : state) {
    auto j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BaselinePlainJsonParse);

void BM_BaselinePlainJsonDump(benchmark::State& state) {
  const auto j = nlohmann::json::parse(batchText(mixedBatch()));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = j.dump();
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 1000);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_BaselinePlainJsonDump);

}  // namespace

BENCHMARK_MAIN();
