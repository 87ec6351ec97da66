#pragma once
// The warp points list: every teleport stone the hero has found in the land
// it stands in, with its price; a tap on one the hero can pay for asks the
// world to warp there. Fighting locks the list. A small button of the HUD
// (or T) drops the list down beside the button; the world behind is veiled
// and a tap on it closes the list without warping.
#include <QAbstractButton>
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/game/hud/kept_picture.h"
#include "sim/map/floor_ids.h"
#include "sim/protocol/messages_movement.h"
#include "sim/world/headless_actor.h"

class QScrollArea;
class QVBoxLayout;

namespace quill::client {

struct WarpDestinationTile {
  std::string stoneId;
  std::string name;
  std::string line;
  bool affordable = false;
  bool enabled = false;
  bool operator==(const WarpDestinationTile&) const = default;
};

struct WarpPointsView {
  std::vector<std::string> lockLines;
  std::vector<WarpDestinationTile> tiles;
  bool locked = false;
  bool operator==(const WarpPointsView&) const = default;
};

// "Mill - 0 - 20 gold"-style line's floor part: the land's label of the floor, else "Floor <id>".
[[nodiscard]] std::string warpFloorLabel(std::int64_t floorId);
[[nodiscard]] WarpPointsView warpPointsView(const sim::HeadlessActor& hero, const sim::Land* land);

// Where the dropdown stands: its top-right corner 6 px left of the trigger's
// top-left corner, as tall as its content up to the room left below the
// trigger's top (120 to 420 px).
struct WarpDropdownPlacement {
  static constexpr int kWidth = 210;
  static constexpr int kGap = 6;
  static constexpr int kMaxHeight = 420;
  static constexpr int kMinHeight = 120;
  static constexpr int kBottomMargin = 12;
  [[nodiscard]] static int maxHeight(const std::optional<QRect>& trigger, int screenHeight, int bottomInset = 0);
  [[nodiscard]] static QPoint topLeft(const QRect& trigger);
};

// The HUD's button that opens and closes the list: a small route mark, gold
// on dark while the list is closed, light on a gold wash while it is open.
class WarpPointsButton final : public QAbstractButton {
 public:
  static constexpr std::uint32_t kOpenFill = 0x2ED4A84B;  // gold at 18 %
  static constexpr std::uint32_t kOpenBorder = 0xFF9A7A3A;
  static constexpr std::uint32_t kOpenIcon = 0xFFEDE3D0;
  static constexpr std::uint32_t kClosedFill = 0xEB120E0B;  // at 92 %
  static constexpr std::uint32_t kClosedBorder = 0xE66B5340;  // at 90 %
  static constexpr std::uint32_t kClosedIcon = 0xFFD4A84B;

  // `toggle` opens the list when closed and closes it when open.
  WarpPointsButton(std::function<void()> toggle, QWidget* parent);
  void setOpen(bool open);
  [[nodiscard]] bool isOpen() const { return _open; }
  [[nodiscard]] QSize sizeHint() const override { return {30, 24}; }
  // The colours the button is drawn in now: fill, border, icon.
  [[nodiscard]] std::array<std::uint32_t, 3> look() const;
  // Tests look inside through it.
  [[nodiscard]] const KeptPicture& keptLook() const { return _look; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool _open = false;
  KeptPicture _look;
};

// The open list: a veil over the whole game screen that closes the list on
// a tap, and the 210 px dropdown beside the HUD's button.
class WarpPointsPanel final : public QWidget {
 public:
  static constexpr std::uint32_t kScrimArgb = 0x590C0908;  // 35 %
  struct Ports {
    std::function<const sim::HeadlessActor*()> hero;
    std::function<const sim::Land*()> land;
    // Absent until the world takes intents: the tiles stay dim.
    std::function<void(const sim::WarpTeleportStoneIntent&)> submit;
    std::function<void()> close;
    // The HUD button's rectangle in this panel's parent; none while the
    // button is not shown (the list then stands at the screen's top right).
    std::function<std::optional<QRect>()> trigger;
    // What of the HUD stays live around the list, in the parent's
    // coordinates: the veil leaves it uncovered, so it shows undimmed and
    // takes its own clicks.
    std::function<QRegion()> hudRegion;
  };
  WarpPointsPanel(Ports ports, QWidget* parent);
  // The dropdown itself, beside the button.
  [[nodiscard]] QWidget* dropdown() const { return _card; }
  // Follows the button and the screen's size. While the button is not
  // shown (a panel in front put the HUD aside) the list stays open but
  // shows nothing and lets every click through.
  void place();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void rebuild();
  void warpTo(const std::string& stoneId);

  Ports _ports;
  QWidget* _card = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _listHost = nullptr;
  QVBoxLayout* _list = nullptr;
  WarpPointsView _shown;
  bool _built = false;
  bool _aside = false;
};

}  // namespace quill::client
