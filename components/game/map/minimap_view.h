#pragma once
// The minimap in the game screen's top-right corner: the floor the hero
// stands on (or another floor of its land picked with the level buttons),
// with the hero, party members, quest pins, stairs, the last death and the
// walk goal; a click on the hero's own floor walks there. Its rules live in
// `MinimapViewState` (no Qt), the widget only draws and hit-tests.
//
// The widget keeps its whole drawing in one pixmap: the game canvas under it
// repaints every frame, and so every frame only blits. A 100 ms poll reads the
// world (floor, tile, markers) and redraws only when something changed by value.
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/game/map/minimap_canvas.h"
#include "components/game/map/minimap_queries.h"
#include "components/game/map/online_players.h"

class QPainter;
class QTimer;

namespace quill::client {

class GameWorldRoot;

// Where the minimap reads and changes the player's interface settings.
struct MinimapSettingsPorts {
  std::function<int()> hudScalePercent;
  std::function<int()> minimapSizePercent;
  // Steps the size by +1 or -1 (20 points each, kept within 80 to 200).
  std::function<void(int steps)> stepMinimapSize;
  // Whether the hero follows the target it attacks, and its switch; unset,
  // the map shows no such button.
  std::function<bool()> autoFollowOnAttack;
  std::function<void()> toggleAutoFollowOnAttack;
};

// The auto-follow button's crosshair, drawn in `box`: a ring, four ticks
// reaching out of it and a centre dot.
void paintCrosshair(QPainter& painter, const QRectF& box, const QColor& color);

// The docked map's pull-loot button: held as the Q key is held, so a short
// press pulls the loot near the hero and a long one opens the loot filter.
struct MinimapPullLootPorts {
  std::function<void()> down;
  std::function<void()> up;
  std::function<void()> cancel;
  // The hotbar's own words for its Q button, in English.
  std::string tooltip;
};

// Who the players chip lists and what its rows do; unset, no chip.
struct MinimapRosterPorts {
  // Everyone the client knows to be online, the hero included, in order.
  std::function<std::vector<OnlinePlayer>()> players;
  std::function<std::string()> heroName;
  // Asks the server for a fresh roster (every 2 s while the chip exists).
  std::function<void()> request;
  // Starts a private message to a player.
  std::function<void(const std::string& name)> message;
  // The view the drop-down covers.
  QPointer<QWidget> host;
};

class MinimapViewState {
 public:
  static constexpr double kBaseEdge = 148;
  static constexpr int kMinSizePercent = 80;
  static constexpr int kMaxSizePercent = 200;

  // The map's edge: 148 times the HUD scale times the minimap size.
  [[nodiscard]] static double floatingEdge(int hudScalePercent, int minimapSizePercent);
  [[nodiscard]] static bool canGrow(int minimapSizePercent) { return minimapSizePercent < kMaxSizePercent; }
  [[nodiscard]] static bool canShrink(int minimapSizePercent) { return minimapSizePercent > kMinSizePercent; }

  // A new current floor always brings the map back to the hero's floor.
  void observeCurrentFloor(std::optional<std::int64_t> current);
  [[nodiscard]] std::optional<std::int64_t> shownFloorId() const;
  [[nodiscard]] bool onMyFloor() const;
  [[nodiscard]] const std::optional<std::int64_t>& viewedFloorId() const { return _viewed; }
  [[nodiscard]] const std::optional<std::int64_t>& currentFloorId() const { return _current; }
  // The level above (-1) or below (+1) the shown floor in `floors`; a step
  // onto the hero's floor is the hero's floor again. False when there is none.
  bool stepFloor(const std::vector<std::int64_t>& floors, int delta);
  [[nodiscard]] bool canStep(const std::vector<std::int64_t>& floors, int delta) const;
  bool returnToMyFloor();

  [[nodiscard]] bool expanded() const { return _expanded; }
  void setExpanded(bool expanded) { _expanded = expanded; }

  // The goal is reached once the hero stands on it with nothing left to walk.
  [[nodiscard]] static bool arrived(const std::optional<MinimapGoal>& goal, std::int64_t floorId, std::int64_t x,
                                    std::int64_t y, bool stillWalking);
  // The goal is let go once reached, or once the hero has fallen: a fall
  // ends the walk and the hero rises elsewhere, so the mark would stay with
  // nobody going there.
  [[nodiscard]] static bool goalOver(const std::optional<MinimapGoal>& goal, std::int64_t floorId, std::int64_t x,
                                     std::int64_t y, bool stillWalking, bool heroFallen);

 private:
  std::optional<std::int64_t> _current;
  std::optional<std::int64_t> _viewed;
  bool _expanded = true;
};

class MinimapWidget final : public QWidget {
 public:
  enum class Control {
    none,
    map,
    back,
    fullScreen,
    collapse,
    expand,
    levelUp,
    levelDown,
    larger,
    smaller,
    players,
    autoFollow,
    pullLoot
  };
  static constexpr int kPollMs = 100;
  static constexpr int kRosterMs = 2000;
  static constexpr double kMargin = 10;

  // `openWorldMap` opens the full map at a floor.
  MinimapWidget(std::weak_ptr<GameWorldRoot> root, MinimapSettingsPorts settings,
                std::function<void(std::int64_t floorId)> openWorldMap, QWidget* parent);
  ~MinimapWidget() override;

  // The players chip and its drop-down.
  void setRoster(MinimapRosterPorts roster);
  // Docked in a side pane: always open, at a fixed edge, with neither the
  // size stepper nor the collapse button; the pane places it.
  void setDockedSize(double edge);
  [[nodiscard]] bool docked() const { return _dockedEdge > 0; }
  // Hidden while another minimap (the docked one) shows the floor.
  void stepAside(bool aside);
  // Hidden while a panel stands in front of the game. Its own layout, run
  // by every poll, would show it again between two frames otherwise, and
  // the chip and its players row flashed over the panel's backdrop.
  void coverBehindPanel(bool covered);
  // The pull-loot button of the docked label row, shown while `shown` (the
  // hotbar under the world, with its Q button, is gone then).
  void setPullLoot(MinimapPullLootPorts ports, bool shown);
  // The drop-down of the players chip, once it was first opened.
  [[nodiscard]] const std::vector<OnlinePlayer>& roster() const { return _roster; }
  // Reads the world and redraws when what it shows changed.
  void poll();
  // Places itself in the parent's top-right corner below `top`.
  void place(int top);

  [[nodiscard]] const MinimapViewState& state() const { return _state; }
  [[nodiscard]] const MinimapPicture& picture() const { return _picture; }
  [[nodiscard]] double edge() const;
  // Where a control sits, in the widget's coordinates (empty when not shown).
  [[nodiscard]] QRectF controlRect(Control control) const;
  // What a press at a point does; true when it did something.
  bool press(QPointF at);
  // What the pointer over a control is told (empty for none).
  [[nodiscard]] QString tooltipFor(Control control) const;

  // Tests look inside through these.
  // The drop-down of the players chip, once it was first opened.
  [[nodiscard]] OnlinePlayersList* playersList() const { return _playersList.data(); }
  [[nodiscard]] QString floorLabel() const { return _floorName; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void rebuild();
  void relayout();
  void drawChrome();
  [[nodiscard]] std::vector<std::int64_t> floors() const;
  void togglePlayers();
  [[nodiscard]] double playersChipWidth() const;
  [[nodiscard]] bool hasAutoFollow() const { return static_cast<bool>(_settings.autoFollowOnAttack); }
  [[nodiscard]] bool autoFollowOn() const { return hasAutoFollow() && _settings.autoFollowOnAttack(); }
  // The row of small buttons beside the map: the auto-follow button, then the players chip.
  [[nodiscard]] double sideRowWidth() const;
  [[nodiscard]] bool showsPullLoot() const { return docked() && _showPullLoot && static_cast<bool>(_pullLoot.down); }
  // Lets go of a held pull-loot button: on it, as a release; elsewhere, as a cancel.
  void releasePullLoot(bool onButton);

  std::weak_ptr<GameWorldRoot> _root;
  MinimapSettingsPorts _settings;
  std::function<void(std::int64_t)> _openWorldMap;
  MinimapViewState _state;
  MinimapCanvasInput _input;
  MinimapPicture _picture;
  QPixmap _chrome;
  bool _chromeDirty = true;
  int _chromeDraws = 0;
  QString _floorName;
  std::vector<std::int64_t> _floors;
  std::vector<QuestMarker> _quests;
  // The map each instance floor was pictured from.
  std::map<std::int64_t, const void*> _instanceMaps;
  QTimer* _poll = nullptr;
  int _top = 0;
  int _lastHudScale = -1;
  int _lastSize = -1;
  bool _lastAutoFollow = false;
  double _dockedEdge = 0;
  bool _aside = false;
  bool _covered = false;
  MinimapPullLootPorts _pullLoot;
  bool _showPullLoot = false;
  bool _pullLootHeld = false;
  MinimapRosterPorts _rosterPorts;
  std::vector<OnlinePlayer> _roster;
  QPointer<OnlinePlayersList> _playersList;
  QTimer* _rosterTimer = nullptr;
};

}  // namespace quill::client
