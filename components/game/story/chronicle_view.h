#pragma once
// The chronicle drawn over the game: a dimmed backdrop, the framed panel
// "Chronicle", the descent map with a road per land story lit as far as its
// story is told and a label per land, the gate and (once the hunt began) the
// heartborn, and under it the selected arc's timeline: chapters, lore found,
// scorched charts and forge hints. A tap on a label selects its arc; a tap on
// a lore chip opens its page; the backdrop and the close box close it. The
// chronicle is built from the hero on every draw.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/game/hud/hud_views.h"
#include "components/game/story/chronicle_overlay.h"
#include "engine/components/core/component.h"
#include "engine/events/pointer_events.h"

namespace quill::sim {
class HeadlessActor;
}

namespace quill::client {

class ChronicleView final : public engine::Component, public engine::TapCallbacks {
 public:
  struct Ports {
    std::function<const sim::HeadlessActor*()> hero;
    std::function<void(const sim::ChronicleLore&)> openLore;
    std::function<void(std::int64_t chartItemId)> openChart;
    std::function<void()> click;
  };
  struct Hit {
    enum class Kind { backdrop, panel, close, arc, lore, chart } kind = Kind::panel;
    engine::Rect box;
    std::string id;
    std::int64_t chart = 0;
  };

  ChronicleView(ChronicleOverlayState& state, std::function<engine::Rect()> viewRect, Ports ports,
                std::int64_t priority = 990);

  void render(engine::Canvas& canvas) override;
  [[nodiscard]] bool containsLocalPoint(engine::Vector2 point) const override;
  void onTapDown(engine::TapDownEvent& event) override;
  void onTapUp(engine::TapUpEvent& event) override;
  // Taps a point as the pointer would.
  void tapAt(engine::Vector2 point);
  // Scrolls the timeline by a number of lines (the arrow keys).
  void scrollLines(int lines);

  [[nodiscard]] const std::vector<Hit>& hits() const { return _hits; }
  // Every text the last frame drew, in drawing order.
  [[nodiscard]] const std::vector<std::string>& shownTexts() const { return _shown; }
  [[nodiscard]] sim::ChronicleModel model() const;

 private:
  void paintText(engine::Canvas& canvas, const std::string& s, engine::Vector2 at, double size, bool bold,
                 std::uint32_t argb, bool translate = true, std::optional<double> maxWidth = std::nullopt,
                 bool italic = false);
  // Centred in `width` from `left`, set smaller when it would not fit.
  void paintCentred(engine::Canvas& canvas, const std::string& s, double left, double top, double width, double size,
                    bool bold, std::uint32_t argb, bool translate);
  void paintMap(engine::Canvas& canvas, const sim::ChronicleModel& model, const sim::ChronicleArc& shown,
                const engine::Rect& area);
  void paintLabel(engine::Canvas& canvas, const engine::Rect& box, const std::string& title,
                  const std::string& subtitle, bool selected, const std::string& arcId);
  [[nodiscard]] const Hit* hitAt(engine::Vector2 point) const;

  ChronicleOverlayState& _state;
  std::function<engine::Rect()> _viewRect;
  Ports _ports;
  std::vector<std::unique_ptr<HudText>> _texts;
  std::size_t _nextText = 0;
  std::vector<std::string> _shown;
  std::vector<Hit> _hits;
  engine::Rect _panel;
  double _scroll = 0;
  double _maxScroll = 0;
  std::optional<Hit> _pressed;
};

}  // namespace quill::client
