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

// The dungeon's name and its occupancy or cooldown over a portal pad: the
// name on the first line, the second read afresh every frame. A long name
// wraps within the label's width, and never more than two lines are drawn.
class TeleportPadLabel final : public engine::Component {
 public:
  static constexpr std::uint32_t kArgb = 0xFFE8D8B8;
  // In world pixels: the label's font size and widest line.
  static constexpr double kFontSize = 4;
  static constexpr double kMaxWidth = 51.2;
  static constexpr int kMaxLines = 2;

  TeleportPadLabel(std::int64_t x, std::int64_t y, std::string title, std::function<std::optional<std::string>()> text);
  void render(engine::Canvas& canvas) override;
  [[nodiscard]] const std::string& title() const { return _titleText; }
  [[nodiscard]] std::optional<std::string> text() const { return _text ? _text() : std::nullopt; }
  // Tests look inside through these.
  // The lines as last drawn, in the current language.
  [[nodiscard]] const std::vector<std::string>& shownLines() const { return _shown; }

 private:
  // Laid out at this many times the size and drawn scaled down, so the
  // letters stay crisp at the world's zoom.
  static constexpr double kLayoutScale = 4;
  void layOut(const std::optional<std::string>& line);

  std::int64_t _x;
  std::int64_t _y;
  std::string _titleText;
  std::function<std::optional<std::string>()> _text;
  // What the lines were laid out for: the live text and the language.
  std::optional<std::string> _laidFor;
  int _revision = -1;
  std::vector<std::string> _shown;
  std::vector<HudText> _lines;
  HudText _measure{kFontSize * kLayoutScale, true, false, HudTextFace::panel};
};

}  // namespace quill::client
