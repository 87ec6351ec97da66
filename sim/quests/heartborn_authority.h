#pragma once
// The heartborn's scorched charts: every credited player who has neither
// read nor holds a heartborn's chart gets one when it dies, and the first
// such drop marks the trace; reading the chart marks it read, which opens
// story quests and an island on the ship's chart.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessDungeonState;
struct HeadlessActor;
struct ReadChartIntent;

class HeartbornAuthority {
 public:
  static constexpr const char* kIslandMessage = "The ash settles into the shape of an island no chart has named.";
  using Deliver = std::function<void(const HeadlessActor& actor, std::int64_t chartItemId)>;

  [[nodiscard]] static std::vector<SimEvent> applyReadChart(const ReadChartIntent& intent, HeadlessDungeonState& world);
  // One chart for each eligible credited player, no roll: dropped on the
  // ground reserved for the player, or handed to `deliver` when given.
  [[nodiscard]] static std::vector<SimEvent> rollTraceDrops(std::optional<std::string_view> className,
                                                            std::int64_t floorId, std::int64_t tileX,
                                                            std::int64_t tileY,
                                                            const std::vector<std::string>& credited,
                                                            HeadlessDungeonState& world, const Deliver& deliver = {});
  // The charts the actor must not get again: those it read and those it
  // holds bound to no one else.
  [[nodiscard]] static std::set<std::int64_t> excludedCharts(const HeadlessActor& actor);
};

}  // namespace quill::sim
