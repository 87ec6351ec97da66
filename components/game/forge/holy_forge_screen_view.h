#pragma once
// The Holy Forge as a screen over the world, in two tabs. The Crucible: the
// twelve slots with what the flame would make of the offering (a rite's
// hints or revelation, or the craft card of a forging with its power ring,
// class, base item, skin and name), the purse and the kindle, the fire of a
// forging under way, and the satchel to lay items in from: a click lays one
// in or takes a single item out, a long press or a right click the whole
// stack, a drag asks how many; a crucible slot gives one back on a click and
// asks how many when dragged to the satchel. The Codex: the patterns learned,
// class by tier, and what the chosen one takes. Everything it shows and does
// is the panel state's; this draws it and forwards the pointer.
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/game/forge/forge_tweens.h"
#include "components/game/forge/forge_view_blocks.h"
#include "components/game/forge/holy_forge_panel_state.h"
#include "client/ui/shown_controls.h"
#include "components/game/hud/top_overlay_state.h"
#include "components/game/panels/amount_slider_view.h"

namespace quill::client {

enum class ForgeTab { crucible, codex };

class HolyForgeScreenView final : public QWidget, public ShownControls {
 public:
  [[nodiscard]] std::vector<ShownControl> shownControls() const override;
  HolyForgeScreenView(HolyForgePanelState::Ports ports, HighForgeOverlayStateManager& overlay,
                      TopOverlayStateManager& manager, QWidget* parent);
  ~HolyForgeScreenView() override;

  [[nodiscard]] HolyForgePanelState& state() { return *_state; }
  void setBagCapacity(std::function<std::int64_t()> capacity) { _bagCapacity = std::move(capacity); }
  [[nodiscard]] ForgeTab tab() const { return _tab; }
  void chooseTab(ForgeTab tab);

  [[nodiscard]] QRectF closeRect() const;
  // Any keyed part ("forge-craft-class-sword", "holy-forge-tab-codex", ...); empty when not shown.
  [[nodiscard]] QRectF keyRect(const std::string& key) const;
  [[nodiscard]] QLineEdit* nameField() const { return _name; }
  static constexpr int kLongPressMs = 750;

  // Tests look inside through these.
  // The parts a test clicks, in this widget's coordinates.
  [[nodiscard]] QRectF panelRect() const;
  [[nodiscard]] QRectF satchelTileRect(std::int64_t bagIndex) const;
  [[nodiscard]] QRectF crucibleSlotRect(std::size_t slot) const;
  [[nodiscard]] QRectF kindleRect() const;
  [[nodiscard]] QRectF emptyRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Drag {
    std::int64_t classId = 0;
    bool fromCrucible = false;
    std::string id;
  };
  struct Hit {
    QRectF rect;
    std::function<void()> tap;
    std::function<void()> longPress;
    std::optional<Drag> drag;
    std::string tooltip;
  };
  struct Frame {
    QPainter* p = nullptr;
    std::vector<Hit> hits;
    std::map<std::string, QRectF> keys;
    QRectF basin;
    QRectF satchel;
    QRectF view;
    double crucibleContent = 0;
  };
  void build(Frame& f);
  // The panel centred in the window, at most 980 by 680.
  [[nodiscard]] QRectF panelGeometry() const;
  [[nodiscard]] Frame frame() const;
  void buildCrucible(Frame& f, const QRectF& column);
  double buildOmen(Frame& f, double x, double y, double w);
  // The omen card through its switcher: a card that replaces another fades
  // and grows in, an outcome card grows from 92 % with an overshoot.
  double buildOmenCard(Frame& f, double x, double y, double w);
  // What `build` draws, faded and scaled about the top centre of (x, y, w).
  double buildEntering(Frame& f, double x, double y, double w, double opacity, double scale,
                       const std::function<double(Frame&)>& build);
  // Whether a motion runs, so the screen repaints at frame pace.
  [[nodiscard]] bool animating() const;
  double buildCraftCard(Frame& f, double x, double y, double w, ForgeCrucibleForging& forging);
  double buildForgingFire(Frame& f, double x, double y, double w);
  void buildSatchel(Frame& f, const QRectF& column);
  void buildCodex(Frame& f, const QRectF& area);
  void buildAmountDialog(Frame& f);
  // Opens the dialog for the panel's ask (and closes one left without an ask).
  void syncAmountDialog();
  [[nodiscard]] AmountSliderLayout amountLayout() const;
  void closeAmountDialog(bool confirmed);
  // A press, move or release while the dialog is up; true when it took it.
  bool amountPointer(QMouseEvent* event);
  [[nodiscard]] const Hit* hitAt(const Frame& f, QPointF at) const;
  [[nodiscard]] bool acceptsDrop(const Drag& drag, QPointF at, const Frame& f) const;
  [[nodiscard]] bool shardFits(std::int64_t classId) const;
  void poll();

  std::unique_ptr<HolyForgePanelState> _state;
  HighForgeOverlayStateManager& _overlay;
  TopOverlayStateManager& _manager;
  std::function<std::int64_t()> _bagCapacity;
  ForgeTab _tab = ForgeTab::crucible;
  std::optional<Hit> _pressed;
  QPointF _pressAt;
  bool _longFired = false;
  std::optional<Drag> _dragging;
  QPointF _dragAt;
  QTimer _longPress;
  QTimer _poll;
  double _scroll = 0;
  double _crucibleContent = 0;
  std::optional<std::int64_t> _codexSelected;
  // The panel's ask as the amount dialog shows it, and a press on its parts.
  AmountSliderState _amount;
  std::optional<AmountSliderPart> _amountPress;
  QPointer<QLineEdit> _name;
  // The power ring is painted with the rest; this child draws nothing and
  // takes no clicks, it stands over the ring to tell assistive technology
  // the forge strength ("Forge strength", 3 of 8).
  QPointer<QWidget> _ring;
  std::int64_t _seenCraftSerial = 0;
  std::int64_t _flameStartMs = 0;
  // The motions: the basin's glow, each satchel tile's offered look (by the
  // row's id), the omen card's switch and the outcome's growth.
  mutable ForgeTween _basinGlow{400};
  mutable std::map<std::string, ForgeTween> _tileOffer;
  // The 200 ms turn of the tabs' and the look chips' fills.
  mutable ForgeFillTweens _fills;
  mutable ForgeEntrance _omenEntrance{260};
  mutable ForgeEntrance _outcomeEntrance{420};
};

}  // namespace quill::client
