// Encode and decode of a batch of 1,000 mixed events, beside a plain JSON
// parse and dump of the same bytes as the baseline.
#include <benchmark/benchmark.h>

#include <algorithm>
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

// Whether the two sides do the same work, checked before either is timed:
// the codec writes exactly the text both sides read, reads back the same
// events, and the plain dump writes a text of the same length (its keys
// sorted, as a plain object keeps them, so the same bytes in another order).
// Empty when they do; else what differs.
std::string sameWorkOnBothSides(const std::vector<SimEvent>& events, const std::string& text) {
  if (simEventsToWireText(events) != text) return "the codec writes another text than the batch";
  if (simEventsFromWireText(text) != events) return "the codec reads other events than it wrote";
  const std::string dumped = nlohmann::json::parse(text).dump();
  if (dumped.size() != text.size()) return "the plain dump writes a text of another length";
  std::string a = dumped, b = text;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  if (a != b) return "the plain dump writes other bytes than the batch";
  return {};
}

// The goal as one figure: the codec's encode and decode of the batch against
// a plain parse and dump of the same text, taken in turn within each
// iteration so that a machine whose speed moves slows both alike. Both sides
// read the same text and write a text of it (checked first); the codec reads
// into the records the program uses, the baseline into its tree, and each
// frees what it made inside its own time. The batch is in the codec's own
// writer's form, as every list the server sends is, so the codec reads most
// of it key after key in table order and hands the rest to its general
// reader; the baseline reads any JSON alike.
void BM_CodecBesideBaseline(benchmark::State& state) {
  const auto events = mixedBatch();
  const std::string text = batchText(events);
  if (const std::string differs = sameWorkOnBothSides(events, text); !differs.empty()) {
    state.SkipWithError(differs.c_str());
    return;
  }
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
  state.counters["text_bytes"] = static_cast<double>(text.size());
  state.SetLabel(
      "both sides checked: one text, the same events, a text of the same bytes written; the text is the codec's own "
      "writer's form, which it reads in table order");
}
BENCHMARK(BM_CodecBesideBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
