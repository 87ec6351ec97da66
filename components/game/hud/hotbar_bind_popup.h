#pragma once
// The popup that binds one spell or item to the hotbar: the ten slots to pick
// from (a tap, a digit key or Enter for the picked or first free slot), or
// for a potion the potion key of its kind. A long press on a slot empties it
// and leaves the popup open. The rules are a plain model; the view draws it
// over the world and feeds it taps and keys.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "components/game/hud/hud_views.h"
#include "engine/events/keyboard.h"
#include "engine/events/pointer_events.h"
#include "sim/items/inventory_potion_policy.h"

namespace quill::client {

class ActionBarState;

class HotbarBindPopup {
 public:
  // Card sizes: 520 x 380, or on a screen narrower than 520 the screen's
  // width less 32 by 420, never more than the screen less 32 across and 48 down.
  static constexpr double kNarrowBelow = 520;

  HotbarBindPopup(ActionBarState& bar, std::int64_t id, std::string title, std::string subtitle = {});

  [[nodiscard]] std::int64_t id() const { return _id; }
  [[nodiscard]] const std::string& title() const { return _title; }
  [[nodiscard]] const std::string& subtitle() const { return _subtitle; }
  // Health or mana for a potion; none for anything else.
  [[nodiscard]] std::optional<sim::PotionCarryKind> potionKind() const { return _potionKind; }
  [[nodiscard]] bool closed() const { return _closed; }
  // The line shown at the card's foot after a slot was emptied.
  [[nodiscard]] const std::optional<std::string>& status() const { return _status; }

  [[nodiscard]] static bool narrow(engine::Vector2 screen) { return screen.x < kNarrowBelow; }
  [[nodiscard]] static engine::Rect cardRect(engine::Vector2 screen);
  // Ten columns from a grid width of 360 on, else five.
  [[nodiscard]] static int gridColumns(double gridWidth) { return gridWidth >= 360 ? 10 : 5; }

  [[nodiscard]] std::string hint(bool narrowScreen) const;
  [[nodiscard]] std::string sectionTitle() const;
  [[nodiscard]] std::string buttonText() const;
  // The slot already holds this id, or is the slot the player picked.
  [[nodiscard]] bool cellHoldsThis(int slot) const;
  [[nodiscard]] bool cellSelected(int slot) const;
  // The picked slot, else the first empty one, else slot 0.
  [[nodiscard]] int preferredSlot() const;

  void tapCell(int slot);
  void longPressCell(int slot);
  void pressButton();
  void close() { _closed = true; }
  // Escape, R or E for a potion of that kind, 1 to 0 and Enter; true when
  // the key was the popup's (then the game never sees it).
  bool onKey(engine::LogicalKey key);

 private:
  void bindSlot(int slot);
  void bindPotion();

  ActionBarState& _bar;
  std::int64_t _id;
  std::string _title;
  std::string _subtitle;
  std::optional<sim::PotionCarryKind> _potionKind;
  std::optional<std::string> _status;
  bool _closed = false;
};

// Where the view puts the card's pieces on a screen.
struct HotbarBindPopupLayout {
  engine::Rect card;
  engine::Rect close;
  engine::Rect preview;
  std::array<engine::Rect, 10> cells{};
  engine::Rect button;
  int columns = 10;
  bool narrow = false;
  [[nodiscard]] static HotbarBindPopupLayout compute(engine::Vector2 screen, bool potion);
  [[nodiscard]] std::optional<int> cellAt(engine::Vector2 point) const;
};

// How far the card has come in: it fades in along an ease-out cubic over
// 160 ms while it grows from 96 % to full size.
struct HotbarBindPopupEntrance {
  static constexpr double kSeconds = 0.16;
  double opacity = 1;
  double scale = 1;
  [[nodiscard]] static HotbarBindPopupEntrance at(double secondsOpen);
};

class HotbarBindPopupView final : public engine::Component, public engine::TapCallbacks {
 public:
  static constexpr std::int64_t kPriority = 1000;

  HotbarBindPopupView(ActionBarState& bar, std::function<engine::Vector2()> screen,
                      std::function<const sim::HeadlessActor*()> hero);

  // Opens the popup for an id; an open one is replaced.
  void open(std::int64_t id, std::string title, std::string subtitle = {});
  [[nodiscard]] HotbarBindPopup* popup() const { return _popup.get(); }
  [[nodiscard]] bool isOpen() const { return _popup != nullptr && !_popup->closed(); }
  // Told when the card comes up and when it goes, whatever closed it.
  void setShownChanged(std::function<void(bool shown)> changed) { _shownChanged = std::move(changed); }
  bool onKey(const engine::KeyEvent& event);

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  [[nodiscard]] HotbarBindPopupEntrance entrance() const { return HotbarBindPopupEntrance::at(_openSeconds); }
  [[nodiscard]] bool containsLocalPoint(engine::Vector2 point) const override;
  void onTapDown(engine::TapDownEvent& event) override;
  void onLongTapDown(engine::TapDownEvent& event) override;
  void onTapUp(engine::TapUpEvent& event) override;

 private:
  ActionBarState& _bar;
  std::function<engine::Vector2()> _screen;
  std::function<const sim::HeadlessActor*()> _hero;
  void noticeShown();

  std::unique_ptr<HotbarBindPopup> _popup;
  std::function<void(bool)> _shownChanged;
  bool _toldShown = false;
  bool _longPressed = false;
  double _openSeconds = 0;
  HudText _heading{15, true, true, HudTextFace::panel};
  HudText _close{14, true, true, HudTextFace::panel};
  HudText _name{13, true, false, HudTextFace::panel};
  HudText _subtitleText{11, false, false, HudTextFace::panel};
  HudText _hintText{11, false, true, HudTextFace::panel};
  HudText _section{12, true, true, HudTextFace::panel};
  HudText _button{13, true, true, HudTextFace::panel};
  HudText _statusText{11, false, true, HudTextFace::panel};
  std::array<HudText, 10> _cellKeys = interfaceTexts<10>(11, true, true);
  std::array<HudText, 10> _cellNames = interfaceTexts<10>(9, false, false);
};

}  // namespace quill::client
