#pragma once
// The bag, gear and stash screens drawn over the game: a dimmed backdrop, the
// panel with its cells, the dragged item under the pointer, the item details
// card and the amount dialog. A thin widget: every rule is in the screens'
// states, which this only feeds with taps, double taps, holds, drags and
// keys (mouse, touch and keyboard alike) and draws.
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "components/game/hud/inventory_notifier.h"
#include "client/ui/shown_controls.h"
#include "components/game/panels/amount_slider.h"
#include "components/game/panels/amount_slider_view.h"
#include "components/game/panels/inventory_screen.h"
#include "components/game/panels/stash_bars.h"

class QLineEdit;

namespace quill::client {

class StashScreenState;
class ChestScreenState;

class InventoryOverlay final : public QWidget, public ShownControls {
 public:
  enum class Mode { bag, stash, chest };

  // The pieces the screen paints, by the names a tool finds them by: while
  // the amount dialog or the details card is up, only theirs.
  [[nodiscard]] std::vector<ShownControl> shownControls() const override;

  struct Ports {
    InventoryScreenState::Ports screen;
    // The stash screen the world root holds; none: no stash mode.
    StashScreenState* stash = nullptr;
    // The chest of the map the hero looks into; none: no chest mode.
    ChestScreenState* chest = nullptr;
    std::string dataFolder;
    // Hands the keyboard back to the world once the screen closes.
    std::function<void()> closed;
    std::function<bool()> touchScheme;
    // Placed inside a docked pane beside the world rather than over it: the
    // bag alone, with no backdrop, no close button and no card headers; it
    // never takes the keyboard and never closes.
    bool docked = false;
    // For a docked bag: whether a point of the screen lies over the world,
    // where an item dragged out of the bag is dropped on the ground.
    std::function<bool(QPoint global)> overGround;
  };

  InventoryOverlay(Ports ports, QWidget* parent);

  void openBag();
  void openStash();
  void openChest();
  void toggleBag();
  void closeScreen();
  [[nodiscard]] bool isScreenOpen() const { return isVisible(); }
  [[nodiscard]] bool isDocked() const { return _ports.docked; }
  [[nodiscard]] QRectF closeRect() const { return _layout.close; }
  [[nodiscard]] Mode mode() const { return _mode; }
  [[nodiscard]] InventoryScreenState& screen() { return _screen; }
  [[nodiscard]] InventoryNotifier& notifier() { return _notifier; }
  [[nodiscard]] QRectF panelRect() const { return _layout.panel; }

  // Tests look inside through these: the amount dialog, and where the last
  // layout put each part (a cell's box is empty when it is not shown).
  [[nodiscard]] AmountSliderState& amountDialog() { return _slider; }
  // The stash's gold dialog and its text field (none before it first opened).
  [[nodiscard]] const StashGoldDialog& goldDialog() const { return _goldDialog; }
  [[nodiscard]] QLineEdit* goldField() const { return _goldField; }
  [[nodiscard]] QRectF cellRect(InventorySource source, std::int64_t index) const;
  [[nodiscard]] std::vector<QRectF> actionRects() const { return _layout.actions; }
  [[nodiscard]] QRectF takeAllRect() const { return _layout.takeAll; }
  [[nodiscard]] QRectF bagBarRect() const { return _layout.bagBar; }
  [[nodiscard]] QRectF detailsCardRect() const { return _layout.card; }
  [[nodiscard]] QRectF noStatsLineRect() const { return _layout.noStats; }
  // How far a card taller than its box is scrolled, and how far it can be.
  [[nodiscard]] double detailsScroll() const { return _detailsScroll; }
  [[nodiscard]] double detailsMaxScroll() const { return _layout.cardMaxScroll; }
  // The stat chips as last drawn, each with its tooltip.
  [[nodiscard]] const std::vector<std::pair<QRectF, QString>>& statChips() const { return _layout.chipTips; }
  [[nodiscard]] double bagScroll() const { return _bagScroll; }
  // What the pointer resting there is told, in the player's language; empty
  // where nothing is said.
  [[nodiscard]] QString tooltipAt(QPointF point) const;
  // The header's title and the line beside it, in the player's language.
  [[nodiscard]] QString headerTitle() const;
  [[nodiscard]] QString headerSubtitle() const;
  // Lays the screen out for the widget's present size (painting does it too).
  void relayout();

 protected:
  bool event(QEvent* event) override;
  // The gold dialog's field: Enter confirms, Escape cancels.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  enum class HitKind {
    none,
    scrim,
    panel,
    close,
    cell,
    categoryTab,
    stashTab,
    expandTab,
    bagBar,
    depositAll,
    withdrawAll,
    depositGold,
    withdrawGold,
    takeAll,
    detailsBarrier,
    detailsCard,
    detailsClose,
    action,
    sliderBarrier,
    sliderBox,
    sliderMinus,
    sliderPlus,
    sliderTrack,
    sliderCancel,
    sliderConfirm,
    goldDialogBarrier,
    goldDialogBox,
    goldDialogCancel,
    goldDialogConfirm,
  };
  struct Hit {
    HitKind kind = HitKind::none;
    InventorySource source = InventorySource::inventory;
    std::int64_t index = 0;
  };
  struct Cell {
    InventorySource source;
    std::int64_t index;
    QRectF rect;
  };
  // Which chips the stats row holds, and in how many rows.
  enum class StatsRow { twoRows, vitalsOnly, singleRow };
  struct Layout {
    QRectF panel;
    // The panel's frame for the window: its header's sizes and whether the
    // window itself is compact.
    PanelFrame frame;
    double header = 56;
    // The body's own compactness (the touch scheme or a narrow panel), which
    // picks the bag screen's layout.
    bool compact = false;
    QRectF close;
    QRectF gearCard;
    QRectF bagCard;
    QRectF stashCard;
    QRectF chestCard;
    QRectF middle;
    QRectF takeAll;
    QRectF stats;
    StatsRow statsRow = StatsRow::twoRows;
    QRectF gold;
    // The compact gear grid's spare top-right cell: damage over armour.
    QRectF summary;
    // Each stat chip as last drawn, with what the pointer resting on it is told.
    std::vector<std::pair<QRectF, QString>> chipTips;
    QRectF footer;
    std::vector<Cell> cells;
    std::vector<QRectF> categoryTabs;
    std::vector<QRectF> stashTabs;
    QRectF expand;
    QRectF depositAll;
    QRectF withdrawAll;
    QRectF depositGold;
    QRectF withdrawGold;
    // The stash's bars as last built: the category bar's row, the framed gold
    // bar with its two pills, and what each button does (none: disabled).
    QRectF categoryBar;
    QRectF goldBar;
    bool goldCompact = false;
    QRectF bagPill;
    QRectF stashPill;
    StashGoldPill bagGold;
    StashGoldPill stashGold;
    StashBulkButton depositAllButton;
    StashBulkButton withdrawAllButton;
    std::function<void()> depositGoldAction;
    std::function<void()> withdrawGoldAction;
    // The gold dialog and its parts.
    QRectF goldDialog;
    QRectF goldField;
    QRectF goldCancel;
    QRectF goldConfirm;
    QRectF bagGrid;
    int bagColumns = 5;
    double bagCell = 48;
    int bagRowsShown = 1;
    int bagRows = 0;
    QRectF bagBar;
    // The active stash tab's grid.
    QRectF stashGrid;
    // The details card and its parts.
    QRectF card;
    QRectF cardClose;
    QRectF cardIcon;
    // Under the name, when the item has them: "Unique item" and whose account binds it.
    QRectF cardUniqueLabel;
    QRectF cardBoundName;
    // Each unique ability's card, by its text, in the body's order.
    std::vector<std::pair<std::string, QRectF>> abilityCards;
    // "No combat stats", on a card that has none to list.
    QRectF noStats;
    std::vector<QRectF> actions;
    // How much of the card's body lies below its box, reached by the wheel.
    double cardMaxScroll = 0;
    // The amount dialog and its parts.
    AmountSliderLayout slider;
  };
  // The place shown in the details card in stash mode (the screen's own
  // selection covers bag and gear).
  struct StashInspect {
    InventorySource source;
    std::int64_t index;
  };

  void openIn(Mode mode);
  [[nodiscard]] Hit hitAt(QPointF point) const;
  void layoutBagMode(const QRectF& body);
  void layoutStashMode(const QRectF& body);
  void layoutChestMode(const QRectF& body);
  void layoutDockedBag(const QRectF& body);
  // A press on the bag's scrollbar: its thumb follows the pointer.
  void dragBagThumb(double y);
  void paintChest(QPainter& p);
  // The grid and its scrollbar, whose gutter is the bar and `gutterGap` beside it.
  void layoutBagGrid(const QRectF& area, int columns, double maxCell, double gutterGap = 6);
  // The bag's card: its category tabs and below them its grid of `columns`
  // cells a row, filling the card's width; `header`: the card has a title row.
  void layoutBagPanel(const QRectF& card, int columns, bool header);
  // The gear card's grid: fitted (slots of the side the width gives, at most
  // 76, with the combat summary in the spare top-right cell) or filling the card.
  void layoutGearGrid(const QRectF& area, bool fitted);
  void layoutDetails();
  // The named pieces of the details card's body, placed as the paint places them.
  void layoutDetailsBody(const ItemDetailsViewData& data, bool small, double icon, double footnote, double chipW,
                         double chipH, std::size_t chips);
  void layoutSlider();
  // The amount dialog's read-out, "n / max".

  void tap(const Hit& hit);
  void doubleTap(const Hit& hit);
  void hold(const Hit& hit);
  void drop(const Hit& hit);
  // The pressed cell's item taken up under the pointer.
  void beginDragFrom(const Hit& pressed);
  void runAction(std::size_t index);
  void withdrawStash(std::int64_t slot);
  void depositBag(std::int64_t index);
  // The stash's two bars, built from the screen's filter, the stash and the hero.
  void layoutCategoryBar(const QRectF& row);
  void layoutGoldTransferBar(const QRectF& bar);
  void layoutGoldDialog();
  // Opens the gold dialog with the maximum the bar was built with.
  void showGoldDialog(bool deposit, std::int64_t maximum);
  void confirmGoldDialog();
  void closeGoldDialog();
  void paintStashBars(QPainter& p);
  void paintStashExpand(QPainter& p, const QString& label, bool enabled);
  // The pointer resting on a bulk button: its tooltip after a short wait.
  void hoverStashBars(QPointF point);
  void showHoverTip();
  void paintGoldDialog(QPainter& p);
  // The tooltip of a bulk button, told after a short rest of the pointer on it.
  [[nodiscard]] QString stashBarTooltipAt(QPointF point) const;
  void confirmAmount();
  void refresh();
  void moveCursor(int dx, int dy);
  [[nodiscard]] bool detailsOpen() const;
  [[nodiscard]] std::optional<ItemDetailsViewData> shownDetails() const;
  [[nodiscard]] std::vector<ItemDetailsAction> shownActions();
  [[nodiscard]] std::optional<sim::HeadlessInventoryEntry> entryAt(InventorySource source, std::int64_t index) const;
  [[nodiscard]] const QImage* iconFor(std::int64_t classId);
  [[nodiscard]] std::string line() const;

  void paintPanel(class QPainter& p);
  // The frame, the header strip, the title and subtitle, and the close button.
  void paintPanelChrome(QPainter& p);
  void paintCell(QPainter& p, const Cell& cell);
  void paintDetails(QPainter& p);
  void paintSlider(QPainter& p);
  void paintItemIcon(QPainter& p, const QRectF& box, const sim::HeadlessInventoryEntry& entry, double opacity);

  Ports _ports;
  InventoryScreenState _screen;
  AmountSliderState _slider;
  InventoryNotifier _notifier;
  Mode _mode = Mode::bag;
  Layout _layout;
  std::map<std::int64_t, QImage> _icons;
  double _bagScroll = 0;
  double _detailsScroll = 0;
  sim::ItemCategory _stashCategory = sim::ItemCategory::all;

  // The press under way: where it began and on what, and whether a drag,
  // a hold or a double tap took it over.
  std::optional<Hit> _pressed;
  QPointF _pressAt;
  // Where on the screen the press was, to tell a hold from a move that is
  // still on its way to this widget.
  QPoint _pressCursor;
  QPointF _pointer;
  bool _pressConsumed = false;
  // Where on the thumb the pointer took it, while the thumb is dragged.
  std::optional<double> _thumbGrip;
  std::optional<ItemDragData> _drag;
  QTimer _holdTimer;
  // A single tap waits for the double-tap time, so a double tap does only its own thing.
  QTimer _tapTimer;
  std::optional<Hit> _pendingTap;
  QElapsedTimer _clock;

  std::optional<StashInspect> _stashInspect;
  StashGoldDialog _goldDialog;
  QLineEdit* _goldField = nullptr;
  // The bulk buttons tell their tooltips sooner than the toolkit's wait.
  QTimer _hoverTip;
  QRectF _hoverTipOver;
  std::int64_t _amountSlot = -1;
  std::int64_t _amountClassId = 0;
  std::optional<std::int64_t> _amountBagIndex;
  // The keyboard's cell.
  InventorySource _cursorSource = InventorySource::inventory;
  std::int64_t _cursor = 0;
  bool _cursorShown = false;
  QTimer _refresh;
};

}  // namespace quill::client
