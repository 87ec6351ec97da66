#pragma once
// The merchant's counter as a screen over the world: the goods as cards in
// a grid (a click buys one, a long press or a right click asks how many),
// category chips, the Buy and Sell tabs of the merchant, the feedback line
// and the purse. The sell pane is the bag with the merchant's price under
// each item (a click sells one, a long press or a right click the stack).
// Everything it shows and does is the shop state's; this only draws it and
// turns clicks into its calls.
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/ui/shown_controls.h"
#include "components/game/hud/top_overlay_state.h"
#include "components/game/panels/shop_panel.h"

namespace quill::client {

class ShopScreenView final : public QWidget, public ShownControls {
 public:
  [[nodiscard]] std::vector<ShownControl> shownControls() const override;
  // `state` and `manager` outlive the screen (the world's and the overlay's).
  ShopScreenView(ShopPanelState& state, TopOverlayStateManager& manager, QWidget* parent);
  ~ShopScreenView() override;
  // How many slots the hero's bag has, for the empty tiles of the sell pane.
  void setBagCapacity(std::function<std::int64_t()> capacity) { _bagCapacity = std::move(capacity); }

  // The panel's frame and its parts, in this widget's coordinates, for the
  // tests that click them; empty when not shown.
  [[nodiscard]] QRectF panelRect() const;
  [[nodiscard]] QRectF cardRect(std::size_t offerIndex) const;
  [[nodiscard]] double chipsWidth() const;
  // How far the tabs' fill has faded to the tab shown (1: done).
  [[nodiscard]] double tabFade() const;
  [[nodiscard]] QRectF sellTileRect(std::int64_t inventoryIndex) const;
  [[nodiscard]] QRectF closeRect() const;
  // How long a press must last to count as a long press.
  static constexpr int kLongPressMs = 500;

  // Tests look inside through these.
  [[nodiscard]] QRectF chipRect(ShopCategory category) const;
  // The row the chips scroll sideways in, and how far it is scrolled.
  [[nodiscard]] QRectF chipStripRect() const;
  [[nodiscard]] double chipScroll() const { return _chipScroll; }
  [[nodiscard]] QRectF tabRect(ShopPanelState::Mode mode) const;
  // The quantity dialog's controls: "minus", "plus", "max", "cancel", "buy";
  // the wand picker's: "cancel" and each element key.
  [[nodiscard]] QRectF dialogRect(const std::string& control) const;
  [[nodiscard]] bool quantityDialogOpen() const { return _quantity.has_value(); }
  [[nodiscard]] const std::optional<BuyQuantityModel>& quantityDialog() const { return _quantity; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Hit {
    QRectF rect;
    std::string name;
    std::function<void()> tap;
    std::function<void()> longPress;
    // A step button repeats while held.
    bool repeats = false;
  };
  struct Layout {
    QRectF panel;
    QRectF close;
    QRectF title;
    QRectF subtitle;
    std::vector<std::pair<ShopPanelState::Mode, QRectF>> tabs;
    std::vector<std::pair<ShopCategory, QRectF>> chips;
    QRectF chipStrip;
    double chipsWidth = 0;
    QRectF grid;  // the scrolled area of cards or bag tiles
    std::vector<QRectF> cards;
    std::vector<std::pair<std::int64_t, QRectF>> tiles;  // bag slot, tile
    double contentHeight = 0;
    QRectF goldLine;
    QRectF message;
    QRectF footer;
    QRectF empty;
  };

  [[nodiscard]] Layout layout() const;
  [[nodiscard]] bool compact() const { return width() < 720; }
  void paintBuy(QPainter& p, const Layout& l);
  void paintSell(QPainter& p, const Layout& l);
  void paintQuantityDialog(QPainter& p);
  void paintWandPicker(QPainter& p);
  void paintCoinAmount(QPainter& p, const QRectF& box, const QString& text, double px, const QColor& color,
                       double coinSize, Qt::Alignment align, int weight);
  void followTab();
  [[nodiscard]] std::vector<Hit> hits();
  [[nodiscard]] QRectF dialogCard() const;
  [[nodiscard]] std::vector<std::pair<std::string, QRectF>> dialogControls() const;

  void buyOne(const ShopLine& line);
  void buyBulk(const ShopLine& line);
  // Asks the element of each wand of the cart in turn, then buys.
  void continuePurchase();
  void stepQuantity(int delta);
  void onHoldTick();
  void closeDialogs();
  void poll();
  [[nodiscard]] std::uint64_t signature() const;

  ShopPanelState& _state;
  TopOverlayStateManager& _manager;
  std::function<std::int64_t()> _bagCapacity;
  std::optional<BuyQuantityModel> _quantity;
  // The cart waiting for its wands' elements, and the elements chosen so far.
  struct PendingCart {
    std::vector<std::pair<std::int64_t, std::int64_t>> quantities;
    std::vector<std::int64_t> wands;
    std::map<std::int64_t, std::string> elements;
  };
  std::optional<PendingCart> _cart;
  std::optional<std::string> _picker;  // the wand's name while its picker is open
  double _scroll = 0;
  double _chipScroll = 0;
  // A drag along the chip row scrolls it: where it started, and the scroll then.
  std::optional<QPointF> _chipDragFrom;
  double _chipDragScroll = 0;
  bool _chipDragging = false;
  // The tab fill's fade: the pane shown before, and when the choice came.
  ShopPanelState::Mode _tabShown = ShopPanelState::Mode::buy;
  ShopPanelState::Mode _tabBefore = ShopPanelState::Mode::buy;
  qint64 _tabChosenAtMs = 0;
  QTimer _tabAnimation;
  // The press under way: what it landed on, and whether its long press fired.
  std::optional<Hit> _pressed;
  bool _longFired = false;
  QTimer _longPress;
  HoldRepeat _hold;
  int _holdDelta = 0;
  QTimer _holdTimer;
  QTimer _poll;
  std::uint64_t _shown = 0;
  qint64 _openedAtMs = 0;
  Notifier::ListenerId _managerListener = 0;
};

}  // namespace quill::client
