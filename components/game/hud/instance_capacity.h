#pragma once
// What the client knows of each dungeon class's instance: how many are inside
// and how many fit, and the re-entry cooldown that runs after a completed run.
// The world reports both; the book counts the cooldown down between reports,
// labels the entry portals with it and says when a dungeon reopens.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/game/hud/hud_views.h"
#include "engine/components/core/component.h"
#include "sim/world/indexed_ordered_map.h"

namespace quill::client {

class InstanceCapacityBook {
 public:
  // Classes are the content pack's, but a peer names them: the book keeps
  // at most this many and forgets the oldest.
  static constexpr std::size_t kMaxClasses = 256;

  struct Entry {
    std::int64_t playersInside = 0;
    std::int64_t maxCapacity = 0;
    double cooldownSeconds = 0;
  };

  void record(const std::string& classId, std::int64_t playersInside, std::int64_t maxCapacity, double cooldownSeconds);
  void update(double dt);
  [[nodiscard]] const Entry* entry(const std::string& classId) const { return _entries.get(classId); }
  [[nodiscard]] double cooldownSeconds(const std::string& classId) const;
  // The label a dungeon's entrance shows: the cooldown's minutes left,
  // rounded up, followed by "m" while it runs, else "<inside>/<capacity>";
  // a class never reported is empty at the class's capacity (0 for a class
  // the pack does not have).
  [[nodiscard]] std::string label(const std::string& classId) const;

 private:
  sim::IndexedOrderedMap<std::string, Entry> _entries;
};

// "Dungeon reopens in 1m 2s." for 61.2 s: whole seconds rounded up.
[[nodiscard]] std::string dungeonReopensText(double cooldownSeconds);

// The dungeon's name and its occupancy or cooldown, on two lines over a
// portal pad; the second line is read afresh every frame.
class TeleportPadLabel final : public engine::Component {
 public:
  TeleportPadLabel(std::int64_t x, std::int64_t y, std::string title, std::function<std::optional<std::string>()> text);
  void render(engine::Canvas& canvas) override;
  [[nodiscard]] const std::string& title() const { return _titleText; }
  [[nodiscard]] std::optional<std::string> text() const { return _text ? _text() : std::nullopt; }

 private:
  std::int64_t _x;
  std::int64_t _y;
  std::string _titleText;
  std::function<std::optional<std::string>()> _text;
  HudText _title{16, true, true, HudTextFace::panel};
  HudText _line{14, false, true, HudTextFace::panel};
};

}  // namespace quill::client
