/*
 * Keeps a per-class record of dungeon occupancy and cooldown, and draws the two-line label above a
 * portal tile. Reports enter through record, which clamps them, and update then runs the cooldowns
 * down, so the text functions read values that are already non-negative and finite. The label
 * component pulls its live line from a callback on every render, but wraps and shapes text again
 * only when that line or the language revision has changed.
 */
#include "components/game/hud/instance_capacity.h"

#include <algorithm>
#include <cmath>

#include "client/l10n/l10n.h"
#include "dungeon/dungeon_class.h"
#include "engine/rendering/canvas.h"

namespace quill::client {

void InstanceCapacityBook::record(const std::string& classId, std::int64_t playersInside, std::int64_t maxCapacity,
                                  double cooldownSeconds) {
  if (classId.empty()) return;
  // Only a class not yet in the book pushes another out; a fresh report for a known class at the
  // limit evicts nothing.
  if (!_entries.contains(classId) && _entries.size() >= kMaxClasses) _entries.erase(_entries.keys().front());
  Entry e;
  e.playersInside = std::max<std::int64_t>(0, playersInside);
  e.maxCapacity = std::max<std::int64_t>(0, maxCapacity);
  // NaN or infinity becomes 0, meaning no cooldown; an infinite one would never count down in
  // update.
  e.cooldownSeconds = std::isfinite(cooldownSeconds) ? std::max(0.0, cooldownSeconds) : 0.0;
  _entries.insert_or_assign(classId, e);
}

void InstanceCapacityBook::update(double dt) {
  if (!std::isfinite(dt) || dt <= 0) return;
  _entries.forEach([dt](const std::string&, Entry& e) {
    if (e.cooldownSeconds > 0) e.cooldownSeconds = std::max(0.0, e.cooldownSeconds - dt);
  });
}

double InstanceCapacityBook::cooldownSeconds(const std::string& classId) const {
  const Entry* e = _entries.get(classId);
  return e != nullptr ? e->cooldownSeconds : 0;
}

std::string InstanceCapacityBook::label(const std::string& classId) const {
  const Entry* e = _entries.get(classId);
  if (e == nullptr) {
    const auto def = sim::DungeonClasses::byId(classId);
    return "0/" + std::to_string(def != nullptr ? def->maxCapacity : 0);
  }
  // Rounding up keeps a running cooldown from reading "0m": 61 s gives "2m" and 0.5 s still gives
  // "1m".
  if (e->cooldownSeconds > 0) {
    return std::to_string(static_cast<std::int64_t>(std::ceil(e->cooldownSeconds / 60))) + "m";
  }
  return std::to_string(e->playersInside) + "/" + std::to_string(e->maxCapacity);
}

std::string dungeonReopensText(double cooldownSeconds) {
  const double s = std::isfinite(cooldownSeconds) ? std::max(0.0, cooldownSeconds) : 0.0;
  // Seconds are rounded before the split into minutes, so 59.5 s becomes 60 and reads "1m 0s", not
  // "60s".
  const auto whole = static_cast<std::int64_t>(std::ceil(s));
  const std::int64_t m = whole / 60;
  const std::int64_t r = whole % 60;
  const std::string t = m == 0 ? std::to_string(r) + "s" : std::to_string(m) + "m " + std::to_string(r) + "s";
  return "Dungeon reopens in " + t + ".";
}

TeleportPadLabel::TeleportPadLabel(std::int64_t x, std::int64_t y, std::string title,
                                   std::function<std::optional<std::string>()> text)
    : engine::Component(30), _x(x), _y(y), _titleText(std::move(title)), _text(std::move(text)) {}

void TeleportPadLabel::layOut(const std::optional<std::string>& line) {
  _laidFor = line;
  _revision = L10n::revision();
  _shown.clear();
  // The title, then the live text, each in the current language, laid in
  // lines no wider than the label; what a third line would hold is not shown.
  std::vector<std::string> paragraphs;
  if (!_titleText.empty()) paragraphs.push_back(_titleText);
  if (line) paragraphs.push_back(*line);
  const auto measure = [this](const std::string& s) {
    _measure.set(s, kArgb);
    return _measure.width();
  };
  for (const std::string& paragraph : paragraphs) {
    // The title is wrapped first and may use both lines, in which case the live text is dropped.
    // Widths are measured at the layout scale, so the limit is 51.2 * 4 = 204.8.
    const int room = kMaxLines - static_cast<int>(_shown.size());
    if (room <= 0) break;
    const std::string shown = L10n::render(QString::fromStdString(paragraph)).toStdString();
    for (std::string& l : wrapWords(shown, kMaxWidth * kLayoutScale, room, measure).lines) {
      _shown.push_back(std::move(l));
    }
  }
  _lines.resize(_shown.size(), HudText(kFontSize * kLayoutScale, true, false, HudTextFace::panel));
  for (std::size_t i = 0; i < _shown.size(); ++i) _lines[i].set(_shown[i], kArgb);
}

void TeleportPadLabel::render(engine::Canvas& canvas) {
  const std::optional<std::string> line = text();
  if (line != _laidFor || L10n::revision() != _revision || _lines.size() != _shown.size()) layOut(line);
  if (_lines.empty()) return;
  double height = 0;
  for (const HudText& l : _lines) height += l.height();
  // Centred over the tile, its bottom two pixels above the tile's top.
  constexpr double kScale = 1 / kLayoutScale;
  const double centre = static_cast<double>(_x) * 16 + 8;
  // Line heights are in layout units, four to a world pixel. With _y = 5 and lines totalling 40
  // units, the top is 80 - 2 - 10 = 68 and the bottom 78.
  const double top = static_cast<double>(_y) * 16 - 2 - height * kScale;
  engine::CanvasSave save(canvas);
  canvas.translate(centre, top);
  canvas.scale(kScale, kScale);
  double y = 0;
  for (const HudText& l : _lines) {
    l.paint(canvas, engine::Vector2(-l.width() / 2, y));
    y += l.height();
  }
}

}  // namespace quill::client
