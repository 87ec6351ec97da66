/*
 * Holds which arc is selected and whether the chronicle is open, and turns a chronicle model into
 * plain data for drawing: the arc to show, the panel's size, the roads as points and the timeline
 * as lines. Nothing here touches a canvas. Arcs are told apart by their address inside the model,
 * so the arc passed along with a model must be a reference into that same object, such as
 * chronicleShownArc returns, and not a copy.
 */
#include "components/game/story/chronicle_overlay.h"

#include <algorithm>

#include "components/game/panels/panel_phrase.h"
#include "sim/quests/quest_catalog.h"

namespace quill::client {

// The id is stored unchecked; chronicleShownArc decides later what an unknown one shows. The
// revision goes up even when the screen was already open on this arc.
void ChronicleOverlayState::open(const std::optional<std::string>& arc) {
  if (arc) _arc = *arc;
  _open = true;
  ++_revision;
}

// Does not open the screen. The view relies on the result to scroll back to the top only when the
// arc really changed.
bool ChronicleOverlayState::select(const std::string& arc) {
  if (arc == _arc) return false;
  _arc = arc;
  ++_revision;
  return true;
}

// The selected arc is kept, so a later open() without an arc shows it again.
bool ChronicleOverlayState::close() {
  if (!_open) return false;
  _open = false;
  ++_revision;
  return true;
}

// close() reports false only when there was nothing to close, so exactly one of the two calls
// takes effect and the revision rises by one.
void ChronicleOverlayState::toggle() {
  if (!close()) open();
}

// The result points into `model`, which must outlive it and hold at least one land. "heartborn"
// selected before the hunt began matches no branch of its own and ends at the first land like an
// unknown id.
const sim::ChronicleArc& chronicleShownArc(const sim::ChronicleModel& model, const std::string& selected) {
  if (selected == "quill") return model.quill;
  if (selected == "heartborn" && model.heartbornStarted()) return model.heartborn;
  for (const sim::ChronicleArc& land : model.lands) {
    if (land.id == selected) return land;
  }
  return model.lands.front();
}

bool chronicleShowsLand(const sim::ChronicleModel& model, const sim::ChronicleArc& shown) {
  return std::any_of(model.lands.begin(), model.lands.end(), [&](const sim::ChronicleArc& a) { return &a == &shown; });
}

engine::Vector2 chroniclePanelSize(double viewWidth, double viewHeight) {
  if (viewWidth < 720) return {viewWidth * 0.94, viewHeight * 0.90};
  // The framed panel keeps its margin round it on a window lower or narrower than it.
  constexpr double kMargin = 24;
  // A window of 1280 by 600 gives 760 by 552: the width meets its cap, the height is 600 less 48.
  // The lower bound of 0 matters for a window under 48 high, where the difference turns negative.
  return {std::clamp(viewWidth - 2 * kMargin, 0.0, 760.0), std::clamp(viewHeight - 2 * kMargin, 0.0, 580.0)};
}

std::vector<engine::Vector2> chronicleRoad(int index, double w, double h) {
  // The middle of one of three equal columns: on a map 600 wide the roads start at 100, 300 and
  // 500.
  const double cx = (index + 0.5) * w / 3;
  std::vector<engine::Vector2> out{{cx, 34}, {cx, 0.55 * h}};
  // The quadratic bend into the gate, in even steps of its parameter.
  const engine::Vector2 p0(cx, 0.55 * h);
  // The control point lies straight below the bend's start, so the curve leaves the upright part
  // without a corner.
  const engine::Vector2 c(cx, h - 40);
  const engine::Vector2 p1(w / 2, h - 44);
  constexpr int kSteps = 24;
  // Starts at 1 because the point for t = 0 is already in the list; at the last step t is exactly
  // 1 and the road ends on the gate's point.
  for (int i = 1; i <= kSteps; ++i) {
    const double t = static_cast<double>(i) / kSteps;
    const double a = (1 - t) * (1 - t);
    const double b = 2 * (1 - t) * t;
    const double d = t * t;
    out.emplace_back(a * p0.x + b * c.x + d * p1.x, a * p0.y + b * c.y + d * p1.y);
  }
  return out;
}

std::vector<engine::Vector2> polylinePrefix(const std::vector<engine::Vector2>& points, double fraction) {
  // Written as a negated comparison so that a NaN fraction also gives an empty result.
  if (points.size() < 2 || !(fraction > 0)) return {};
  double total = 0;
  for (std::size_t i = 1; i < points.size(); ++i) total += points[i - 1].distanceTo(points[i]);
  // For points at 0, 10 and 30 on a line and a fraction of 0.5, 15 is left to spend: the first
  // piece uses 10, and the remaining 5 of the next 20 put the last point at 15.
  double left = std::min(fraction, 1.0) * total;
  std::vector<engine::Vector2> out{points.front()};
  for (std::size_t i = 1; i < points.size() && left > 0; ++i) {
    const double piece = points[i - 1].distanceTo(points[i]);
    if (piece <= left) {
      out.push_back(points[i]);
      left -= piece;
      continue;
    }
    // Here the piece is longer than what is left, which is above 0, so the division is never by
    // zero.
    const double t = left / piece;
    out.emplace_back(points[i - 1].x + (points[i].x - points[i - 1].x) * t,
                     points[i - 1].y + (points[i].y - points[i - 1].y) * t);
    break;
  }
  return out;
}

std::string chronicleLandName(const std::string& arcId) {
  if (arcId == "mainland") return "Quill Watch";
  if (arcId == "kemet") return "Kemet";
  if (arcId == "niflheim") return "Niflheim";
  return arcId;
}

std::string chronicleMapSubtitle(const sim::ChronicleArc& arc, bool gate) {
  // Only a gate can read as sealed; a land with nothing done still shows its count, such as "0 /
  // 5".
  if (gate && arc.done <= 0 && arc.chapters.empty()) return phrase("sealed");
  return std::to_string(arc.done) + " / " + std::to_string(arc.total);
}

const char* chronicleStatusLabel(sim::ChronicleStatus status) {
  // Without a default case, compilers can warn when a new status lacks a label; the empty string
  // after the switch covers a value outside the enum.
  switch (status) {
    case sim::ChronicleStatus::done:
      return "Done";
    case sim::ChronicleStatus::active:
      return "In progress";
    case sim::ChronicleStatus::available:
      return "Waiting at the board";
    case sim::ChronicleStatus::locked:
      return "Not yet";
  }
  return "";
}

// Each text goes through phrase() here, so whoever draws the lines must not translate them again.
std::vector<ChronicleLine> chronicleTimeline(const sim::ChronicleModel& model, const sim::ChronicleArc& shown) {
  using K = ChronicleLine::Kind;
  std::vector<ChronicleLine> out;
  out.push_back({.kind = K::title, .text = phrase(shown.title)});
  const PhraseValues counts{{"done", std::to_string(shown.done)}, {"total", std::to_string(shown.total)}};
  if (shown.teller.empty()) {
    out.push_back({.kind = K::subtitle, .text = phrase("{done} of {total} chapters", counts)});
  } else {
    PhraseValues withTeller = counts;
    withTeller.emplace_back("teller", phrase(shown.teller));
    out.push_back({.kind = K::subtitle, .text = phrase("Told by {teller} · {done} of {total} chapters", withTeller)});
  }
  const bool heartborn = &shown == &model.heartborn;
  if (heartborn) {
    out.push_back(
        {.kind = K::note,
         .text = phrase("Heartborn slain: {slain} / {total}", {{"slain", std::to_string(model.heartbornSlain)},
                                                               {"total", std::to_string(model.heartbornTotal)}})});
  }
  if (shown.chapters.empty()) {
    out.push_back({.kind = K::note,
                   .text = phrase(&shown == &model.quill ? "Three roads, one fire. Finish the story of every land to "
                                                           "learn where they meet."
                                                         : "This story has not begun.")});
  }
  // A locked chapter hides its title but keeps its text. Its quest is not read at all, neither for
  // the title nor for the book.
  for (const sim::ChronicleChapter& c : shown.chapters) {
    const bool locked = c.status == sim::ChronicleStatus::locked;
    out.push_back({.kind = K::chapter,
                   .text = locked ? phrase("Unwritten chapter") : phrase(c.quest->title),
                   .status = phrase(chronicleStatusLabel(c.status)),
                   .detail = phrase(c.text),
                   .chapterStatus = c.status,
                   .showsBook = !locked && c.quest->objective != sim::QuestObjective::kill});
  }
  if (!shown.lore.empty()) {
    out.push_back({.kind = K::heading, .text = phrase("Lore found")});
    for (const sim::ChronicleLore& e : shown.lore) {
      out.push_back({.kind = K::lore, .text = phrase(e.title), .loreId = e.id});
    }
  }
  if (heartborn && !model.charts.empty()) {
    out.push_back({.kind = K::heading, .text = phrase("Scorched charts")});
    for (const sim::ChronicleHeartborn& h : model.charts) {
      out.push_back({.kind = K::chart,
                     .text = phrase("View the chart: {name}", {{"name", h.name}}),
                     .chartItemId = h.chartItemId});
    }
  }
  // The hints belong to no single land: the same list follows every land's timeline, and neither
  // the gate nor the heartborn shows it.
  if (chronicleShowsLand(model, shown) && !model.forgeHints.empty()) {
    out.push_back({.kind = K::heading, .text = phrase("Forge rites hinted at")});
    for (const sim::ChronicleLore& e : model.forgeHints) {
      out.push_back({.kind = K::lore, .text = phrase(e.title), .loreId = e.id, .forgeHint = true});
    }
  }
  return out;
}

}  // namespace quill::client
