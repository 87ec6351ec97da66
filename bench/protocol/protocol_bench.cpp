// Encode and decode of a batch of 1,000 mixed events, beside a plain JSON
// parse and dump of the same bytes as the baseline.
#include <benchmark/benchmark.h>

#include <ctime>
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

double threadMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The goal as one figure: the codec's encode and decode of the batch against
// a plain parse and dump of the same text, taken in turn within each
// iteration so that a machine whose speed moves slows both alike.
void BM_CodecBesideBaseline(benchmark::State& state) {
  const auto events = mixedBatch();
  const std::string text = batchText(events);
  double codec = 0;
  double baseline = 0;
  for (auto _ : state) {
    // Each side's results are freed inside its own time, as a reader frees
    // what it read.
    double start = threadMicroseconds();
    {
      const std::string encoded = simEventsToWireText(events);
      const auto decoded = simEventsFromWireText(text);
      benchmark::DoNotOptimize(encoded.data());
      benchmark::DoNotOptimize(decoded.data());
    }
    codec += threadMicroseconds() - start;
    start = threadMicroseconds();
    {
      const auto tree = nlohmann::json::parse(text);
      const std::string dumped = tree.dump();
      benchmark::DoNotOptimize(dumped.data());
    }
    baseline += threadMicroseconds() - start;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["codec_us"] = codec / n;
  state.counters["baseline_us"] = baseline / n;
  state.counters["ratio"] = codec > 0 ? baseline / codec : 0;
  state.counters["goal_ratio"] = 4;
}
BENCHMARK(BM_CodecBesideBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
