#pragma once
// The chronicle screen's state and what it shows: whether it is open, which
// arc is selected, the arc shown for that selection, the descent map's roads
// (one per land story, lit as far as its story is told, running down into
// the Quill Gate) and the lines of the arc's timeline. The model is built from
// the hero on every draw; only the selection lives on between openings.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/vector2.h"
#include "sim/quests/chronicle.h"

namespace quill::client {

class ChronicleOverlayState {
 public:
  // With an arc, that arc is selected; open either way.
  void open(const std::optional<std::string>& arc = std::nullopt);
  // False when the arc was already selected (nothing changes).
  bool select(const std::string& arc);
  // False when already closed.
  bool close();
  void toggle();
  [[nodiscard]] bool isOpen() const { return _open; }
  [[nodiscard]] const std::string& arc() const { return _arc; }
  // Bumped on every change, so a view and its tests see each one.
  [[nodiscard]] std::uint64_t revision() const { return _revision; }

 private:
  bool _open = false;
  std::string _arc = "mainland";
  std::uint64_t _revision = 0;
};

// The arc the selection shows: the gate for "quill", the hunt once begun for
// "heartborn", a land by its id, else the first land.
[[nodiscard]] const sim::ChronicleArc& chronicleShownArc(const sim::ChronicleModel& model, const std::string& selected);
[[nodiscard]] bool chronicleShowsLand(const sim::ChronicleModel& model, const sim::ChronicleArc& shown);

// The panel's size in a view: 94 % by 90 % below 720 wide, else 760 by 580
// within the view less a 24-pixel margin on each side.
[[nodiscard]] engine::Vector2 chroniclePanelSize(double viewWidth, double viewHeight);

// The road of land arc `index` (0..2) on a map `w` by `h`: straight down from
// (cx, 34) to (cx, 0.55 h), then a quadratic curve bent at (cx, h - 40) into
// the gate at (w / 2, h - 44); flattened into points.
[[nodiscard]] std::vector<engine::Vector2> chronicleRoad(int index, double w, double h);
// The first `fraction` of a polyline's length.
[[nodiscard]] std::vector<engine::Vector2> polylinePrefix(const std::vector<engine::Vector2>& points, double fraction);

// The English name of a land arc on the map ("Quill Watch", "Kemet", "Niflheim").
[[nodiscard]] std::string chronicleLandName(const std::string& arcId);
// "done / total", or "sealed" for a gate that has neither.
[[nodiscard]] std::string chronicleMapSubtitle(const sim::ChronicleArc& arc, bool gate);

// One line of the timeline, in the player's language.
struct ChronicleLine {
  enum class Kind { title, subtitle, note, chapter, heading, lore, chart } kind = Kind::note;
  std::string text;
  // A chapter's status word and its own text under it.
  std::string status;
  std::string detail;
  sim::ChronicleStatus chapterStatus = sim::ChronicleStatus::locked;
  bool showsBook = false;
  // What a chip opens.
  std::string loreId;
  std::int64_t chartItemId = 0;
  bool forgeHint = false;
};
[[nodiscard]] std::vector<ChronicleLine> chronicleTimeline(const sim::ChronicleModel& model,
                                                           const sim::ChronicleArc& shown);
[[nodiscard]] const char* chronicleStatusLabel(sim::ChronicleStatus status);

}  // namespace quill::client
