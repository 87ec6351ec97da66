#pragma once
// The hotbar at the foot of the view: the ten slots of the hero's bar on the
// keys 1 to 9 and 0, each with its key, an icon, its name and the cooldown it
// is under; a click on a slot uses it as its key would. What a slot holds is
// the world's actor's; the row is rebuilt from it every frame (Qt-free rows,
// so what the bar shows is checked without a display).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "components/game/hud/hud_views.h"
#include "engine/components/core/component.h"
#include "engine/events/pointer_events.h"

namespace quill::sim {
class HeadlessActor;
}

namespace quill::client {

// What one slot of the bar shows.
struct HotbarSlotView {
  // "1" to "9", then "0".
  std::string keyLabel;
  std::optional<std::int64_t> entryId;
  bool spell = false;
  std::string name;
  // The letters drawn on the icon when it has no picture.
  std::string glyph;
  std::uint32_t iconArgb = 0;
  // An item's picture under assets/images (empty for a spell).
  std::string iconPath;
  // Seconds the slot still waits, and that wait as a share of the whole.
  double cooldownSeconds = 0;
  double cooldownFraction = 0;
  // Units of the item in the bag (0 for a spell).
  std::int64_t count = 0;
  // False while the hero lacks the mana or the bag lacks the item.
  bool usable = false;
};

inline constexpr int kHotbarSlots = 10;
using HotbarRow = std::array<HotbarSlotView, kHotbarSlots>;

// The bar of the actor as it stands.
[[nodiscard]] HotbarRow hotbarRowOf(const sim::HeadlessActor& actor);
// The first letters of a name's first two words ("Light Healing" -> "LH").
[[nodiscard]] std::string hotbarGlyphOf(const std::string& name);

class HotbarView final : public engine::Component, public engine::TapCallbacks {
 public:
  static constexpr double kSlotSize = 44;
  static constexpr double kGap = 4;
  static constexpr double kBottomMargin = 8;
  // The height of the strip the bar keeps at the view's foot; texts drawn
  // at the foot (chat lines, the floor's name) stand above it.
  static constexpr double kReservedHeight = kSlotSize + kBottomMargin + 6;

  struct Sources {
    std::function<const sim::HeadlessActor*()> hero;
    std::function<engine::Rect()> viewRect;
    // Uses slot 0 to 9, as its key would.
    std::function<void(int slot)> activate;
  };

  explicit HotbarView(Sources sources);
  void render(engine::Canvas& canvas) override;
  [[nodiscard]] bool containsLocalPoint(engine::Vector2 point) const override;
  void onTapDown(engine::TapDownEvent& event) override;
  void onTapUp(engine::TapUpEvent& event) override;

  // Whether a view has room for the bar: a frame smaller than the smallest
  // window (a thumbnail of the world) is left to the world alone.
  [[nodiscard]] static bool shownIn(const engine::Rect& view) {
    return view.width() >= kMinViewWidth && view.height() >= kMinViewHeight;
  }
  static constexpr double kMinViewWidth = 400;
  static constexpr double kMinViewHeight = 240;
  // The slot boxes in a view (narrow views shrink the slots to fit).
  [[nodiscard]] static std::array<engine::Rect, kHotbarSlots> slotRects(const engine::Rect& view);
  [[nodiscard]] static std::optional<int> slotAt(const engine::Rect& view, engine::Vector2 point);
  // What the bar showed at its last frame.
  [[nodiscard]] const HotbarRow& shownRow() const { return _row; }

 private:
  struct SlotTexts {
    HudText key{10, true};
    HudText glyph{15, true};
    HudText name{8, false};
    HudText count{9, true};
    HudText cooldown{12, true};
  };

  Sources _sources;
  HotbarRow _row;
  std::array<SlotTexts, kHotbarSlots> _texts;
  std::optional<int> _pressed;
};

}  // namespace quill::client
