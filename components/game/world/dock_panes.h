#pragma once
// The panes docked beside a wide world: the bag on the left, and on the right
// the minimap on top, the hero's status beside its worn gear, the offense
// card and, when the pane is tall enough, a place for the hotbar's cells.
// The hero's sections read one small view of the hero each frame and repaint
// only when it changed, so a docked pane costs a comparison a frame.
#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "components/game/character_panel/character_sheet_model.h"
#include "components/game/hud/right_pane_metrics.h"
#include "client/ui/shown_controls.h"
#include "components/game/panels/inventory_rules.h"

class QImage;
class QTimer;

namespace quill::sim {
class HeadlessActor;
}

namespace quill::client {

// What the docked sections show of the hero.
struct DockedHeroView {
  std::string name;
  std::string className;
  std::int64_t level = 1;
  std::int64_t life = 0;
  std::int64_t maxLife = 0;
  std::int64_t mana = 0;
  std::int64_t maxMana = 0;
  std::int64_t gold = 0;
  // The picture of what each gear slot wears (its look, else its class).
  std::array<std::optional<std::int64_t>, kGearSlots> gear{};
  std::vector<OffenseRow> offense;
  bool operator==(const DockedHeroView&) const = default;
};
[[nodiscard]] DockedHeroView dockedHeroViewOf(const sim::HeadlessActor& hero, sim::Timestamp now,
                                              const AuthoritativeCombatDisplayState* display);

// A dark framed card with a gold title, the frame of every docked part.
class DockSectionCard final : public QFrame {
 public:
  DockSectionCard(const char* title, QWidget* parent);
  // The view inside the card, under its title; the card owns it.
  void setContent(QWidget* content);
  [[nodiscard]] QWidget* content() const { return _content; }

 private:
  QPointer<QWidget> _content;
};

// One of the hero's docked sections, painted from the hero's view.
// The status card's level line, "Lv {level} - {className}", in the current language.
[[nodiscard]] QString dockedHeroLevelLine(std::int64_t level, const std::string& className);

class DockedHeroSection final : public QWidget {
 public:
  enum class Kind { status, gear, offense };
  DockedHeroSection(Kind kind, std::string dataFolder, QWidget* parent);
  // True when it repainted.
  bool present(const DockedHeroView& view);
  [[nodiscard]] Kind kind() const { return _kind; }
  [[nodiscard]] int paints() const { return _paints; }
  [[nodiscard]] const DockedHeroView& view() const { return _view; }
  // The status card's height at a width (its rows do not wrap).
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  // A click on the gear opens the bag.
  std::function<void()> clicked;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void paintStatus(class QPainter& p);
  void paintGear(QPainter& p);
  void paintOffense(QPainter& p);
  const QImage* iconFor(std::int64_t classId);

  Kind _kind;
  std::string _dataFolder;
  DockedHeroView _view;
  bool _shown = false;
  int _paints = 0;
  std::map<std::int64_t, QImage> _icons;
};

class HotbarView;

// The hotbar's twelve cells in the pane's spell card: the world's own bar,
// drawn here and given the presses made here, so the cells act, sweep and
// explain themselves as they do under the world.
class DockedHotbarGrid final : public QWidget, public ShownControls {
 public:
  // The bar's cells and potion keys as the grid draws them.
  [[nodiscard]] std::vector<ShownControl> shownControls() const override;
  static constexpr int kRepaintMs = 50;
  static constexpr int kLongPressMs = 500;
  // How far the card reaches beyond the cells' room on every side.
  static constexpr int kBleed = 3;
  explicit DockedHotbarGrid(QWidget* parent);
  std::function<HotbarView*()> bar;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QTimer* _repaint = nullptr;
  QTimer* _longPress = nullptr;
  QPointF _pressedAt;
};

class RightDockPane final : public QWidget {
 public:
  enum class Part { minimap, status, gear, offense, spells };
  static constexpr std::size_t kParts = 5;

  RightDockPane(std::string dataFolder, QWidget* parent);
  // The spell grid shows only in a pane tall enough for it.
  void setFitsSpells(bool fits);
  [[nodiscard]] bool fitsSpells() const { return _fitsSpells; }

  // The docked minimap; the pane gives it its edge and place.
  void setMinimap(QWidget* minimap, std::function<void(double edge)> setEdge);
  [[nodiscard]] QWidget* minimap() const { return _minimap; }
  // Reads the hero again; sections repaint only on a change. The first
  // view and every change of the worn gear ask for a fresh combat sheet, at
  // most once every two seconds (a change held back is asked for later).
  void showHero(const DockedHeroView& view);
  std::function<void()> refreshCombat;
  // The seconds the refreshes are timed by; a steady clock unless set.
  std::function<double()> clockSeconds;
  [[nodiscard]] DockedHeroSection* section(Part part) const;
  [[nodiscard]] DockSectionCard* spells() const { return _spells; }
  // Where the hotbar's cells stand in the spell card, in the pane's
  // coordinates (empty while the pane is too short for them).
  [[nodiscard]] QRect spellGridArea() const { return _spellGridArea; }
  [[nodiscard]] DockedHotbarGrid* hotbarGrid() const { return _grid; }
  [[nodiscard]] const RightPaneMetrics& metrics() const { return _metrics; }

  // Tests look inside through these.
  // The map's edge the pane gives the minimap.
  [[nodiscard]] double mapEdge() const { return _mapEdge; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutParts();

  QPointer<QWidget> _minimap;
  std::function<void(double)> _setMapEdge;
  DockedHeroSection* _status = nullptr;
  DockedHeroSection* _gear = nullptr;
  DockedHeroSection* _offense = nullptr;
  DockSectionCard* _spells = nullptr;
  DockedHotbarGrid* _grid = nullptr;
  bool _fitsSpells = false;
  double _mapEdge = 0;
  QRect _spellGridArea;
  RightPaneMetrics _metrics;
  std::optional<std::array<std::optional<std::int64_t>, kGearSlots>> _gearSeen;
  CombatRefreshThrottle _combatRefresh;
};

}  // namespace quill::client
