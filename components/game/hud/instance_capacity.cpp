#include "components/game/hud/instance_capacity.h"

#include <algorithm>
#include <cmath>

#include "dungeon/dungeon_class.h"
#include "engine/rendering/canvas.h"

namespace quill::client {

void InstanceCapacityBook::record(const std::string& classId, std::int64_t playersInside, std::int64_t maxCapacity,
                                  double cooldownSeconds) {
  if (classId.empty()) return;
  if (!_entries.contains(classId) && _entries.size() >= kMaxClasses) _entries.erase(_entries.keys().front());
  Entry e;
  e.playersInside = std::max<std::int64_t>(0, playersInside);
  e.maxCapacity = std::max<std::int64_t>(0, maxCapacity);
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
  if (e->cooldownSeconds > 0) {
    return std::to_string(static_cast<std::int64_t>(std::ceil(e->cooldownSeconds / 60))) + "m";
  }
  return std::to_string(e->playersInside) + "/" + std::to_string(e->maxCapacity);
}

std::string dungeonReopensText(double cooldownSeconds) {
  const double s = std::isfinite(cooldownSeconds) ? std::max(0.0, cooldownSeconds) : 0.0;
  const auto whole = static_cast<std::int64_t>(std::ceil(s));
  const std::int64_t m = whole / 60;
  const std::int64_t r = whole % 60;
  const std::string t = m == 0 ? std::to_string(r) + "s" : std::to_string(m) + "m " + std::to_string(r) + "s";
  return "Dungeon reopens in " + t + ".";
}

TeleportPadLabel::TeleportPadLabel(std::int64_t x, std::int64_t y, std::string title,
                                   std::function<std::optional<std::string>()> text)
    : engine::Component(30), _x(x), _y(y), _titleText(std::move(title)), _text(std::move(text)) {}

void TeleportPadLabel::render(engine::Canvas& canvas) {
  // Laid out at four times the size and drawn at a quarter, so the label
  // stays crisp at the world's zoom.
  constexpr double kScale = 0.25;
  const double centre = static_cast<double>(_x) * 16 + 8;
  double top = static_cast<double>(_y) * 16 - 2;
  const std::optional<std::string> line = text();
  _title.set(_titleText, 0xFFE8D9FF);
  if (line) {
    _line.set(*line, 0xFFF4F1E8);
    top -= _line.height() * kScale;
  }
  top -= _title.height() * kScale;
  engine::CanvasSave save(canvas);
  canvas.translate(centre, top);
  canvas.scale(kScale, kScale);
  _title.paint(canvas, engine::Vector2(-_title.width() / 2, 0));
  if (line) _line.paint(canvas, engine::Vector2(-_line.width() / 2, _title.height()));
}

}  // namespace quill::client
