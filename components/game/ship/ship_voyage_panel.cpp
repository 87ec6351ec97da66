/*
 * Shows the ship panel over a dimmed background, either to pick a voyage or to read a chart.
 * rebuild is the one path that fills it: it reads the overlay state and the ports, sets the title,
 * header and status, hands the chart a new configuration and ends in layoutPanel. It runs at
 * construction, on a notice from the state and when the watch timer finds the hero's or land's
 * data changed. A tap on the chart comes back through sail, which begins the voyage in the state
 * and then submits the intent. The destructor still calls the state, so the state must outlive the
 * panel.
 */
#include "components/game/ship/ship_voyage_panel.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "components/game/hud/game_ui_text.h"
#include "components/game/items/item_sprites.h"
#include "components/game/ship/ship_voyage_chart.h"
#include "sim/map/floor_ids.h"
#include "sim/world/headless_actor.h"

namespace quill::client {

namespace {

// The coin of the fare, beside its amount.
class CoinIcon final : public QWidget {
 public:
  explicit CoinIcon(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    ItemSprites::paintGoldCoin(p, QRectF(0, 0, 16, 16));
  }
};

// Without a hero every flag reads as unset. The test keeps the raw pointer, so it holds only while
// that hero lives; watched and rebuild make theirs afresh from the port on each run.
sim::StoryFlagTest flagsOf(const sim::HeadlessActor* hero) {
  return [hero](std::string_view flag) { return hero != nullptr && hero->storyFlag(flag); };
}

}  // namespace

ShipVoyagePanel::ShipVoyagePanel(ShipVoyageOverlayState& state, Ports ports, QWidget* parent)
    : QWidget(parent), _state(state), _ports(std::move(ports)) {
  setObjectName(QStringLiteral("ship-voyage-panel"));
  _frame = new QWidget(this);
  _frame->setObjectName(QStringLiteral("ship-voyage-frame"));
  _frame->setAttribute(Qt::WA_StyledBackground);
  // The id selector keeps the border and rounding on the frame; a rule without one would pass down
  // to the child widgets.
  _frame->setStyleSheet(
      QStringLiteral("QWidget#ship-voyage-frame { background: #1F1814; border: 1px solid #A8885C; border-radius: 12px; }"));
  _title = new GameUiText({}, true, _frame);
  _title->setObjectName(QStringLiteral("ship-voyage-title"));
  _title->setTextFormat(Qt::PlainText);
  _title->setAlignment(Qt::AlignCenter);
  _title->setStyleSheet(QStringLiteral("color: #D4A84B; font-size: 24px; font-weight: bold; background: transparent;"));
  _close = new QPushButton(QStringLiteral("\u00D7"), _frame);
  _close->setObjectName(QStringLiteral("ship-voyage-close"));
  _close->setToolTip(L10n::render(QStringLiteral("Close")));
  // A click on the button leaves the keyboard focus where it was.
  _close->setFocusPolicy(Qt::NoFocus);
  _close->setCursor(Qt::PointingHandCursor);
  _close->setStyleSheet(QStringLiteral("QPushButton { color: #EDE3D0; background: transparent; border: none;"
                                       " font-size: 18px; } QPushButton:hover { color: #D4A84B; }"));
  connect(_close, &QPushButton::clicked, this, [this] {
    GameSfx::withClick([this] {
      if (_ports.close) _ports.close();
    })();
  });
  _header = new QWidget(_frame);
  auto* row = new QHBoxLayout(_header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  _headerText = new GameUiText({}, true, _header);
  _headerText->setObjectName(QStringLiteral("ship-voyage-header"));
  _headerText->setTextFormat(Qt::PlainText);
  _headerText->setWordWrap(true);
  _headerText->setAlignment(Qt::AlignCenter);
  _headerText->setStyleSheet(QStringLiteral("color: #C4B49A; font-size: 14px; background: transparent;"));
  _fare = new QWidget(_header);
  auto* fareRow = new QHBoxLayout(_fare);
  fareRow->setContentsMargins(0, 0, 0, 0);
  fareRow->setSpacing(3);
  fareRow->addWidget(new CoinIcon(_fare));
  auto* amount = new GameUiText(QString::number(sim::ShipTravel::kFare), false, _fare);
  amount->setObjectName(QStringLiteral("ship-voyage-fare"));
  amount->setStyleSheet(QStringLiteral("color: #D4A84B; font-size: 14px; font-weight: bold; background: transparent;"));
  fareRow->addWidget(amount);
  // Equal stretches at both ends keep the text and the fare centred as one group, also when the
  // fare is hidden.
  row->addStretch(1);
  row->addWidget(_headerText);
  row->addWidget(_fare);
  row->addStretch(1);
  _chart = new ShipVoyageChart(_frame);
  _status = new GameUiText({}, true, _frame);
  _status->setObjectName(QStringLiteral("ship-voyage-status"));
  _status->setTextFormat(Qt::PlainText);
  _status->setAlignment(Qt::AlignCenter);
  // Registered only once the child widgets exist, since rebuild writes to them.
  _listener = _state.addListener([this] { rebuild(); });
  // Gold, the story's flags and the land change under the panel while it
  // is open: what it shows of them is looked at four times a second.
  _watch = new QTimer(this);
  _watch->setInterval(250);
  connect(_watch, &QTimer::timeout, this, [this] {
    if (watched() != _watchedLast) rebuild();
  });
  _watch->start();
  rebuild();
}

// The listener captures this panel; left in the state, it would call into a destroyed object.
ShipVoyagePanel::~ShipVoyagePanel() {
  _state.removeListener(_listener);
}

// The flags hold one entry per port, in the order of ports(), so a port becoming known makes the
// snapshots differ, as does gold going from 140 to 160. A missing hero counts as 0 gold and a
// missing land as an empty id.
std::tuple<std::int64_t, std::string, std::vector<bool>> ShipVoyagePanel::watched() const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  const sim::Land* land = _ports.land ? _ports.land() : nullptr;
  std::vector<bool> known;
  for (const sim::ShipPort& port : sim::ShipTravel::ports()) known.push_back(port.knownBy(flagsOf(hero)));
  return {hero != nullptr ? hero->gold : 0, land != nullptr ? land->id : std::string(), known};
}

void ShipVoyagePanel::rebuild() {
  // Taken on every rebuild, whatever caused it, so the timer doesn't rebuild again for a change
  // that is already shown.
  _watchedLast = watched();
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  const std::int64_t gold = hero != nullptr ? hero->gold : 0;
  const sim::StoryFlagTest flags = flagsOf(hero);
  ShipVoyageChartConfig config;
  ShipStatusLine status;
  // A chart being read takes precedence over the voyage view. This branch sets no onSail, and the
  // fare is hidden because nothing is for sale.
  if (const std::optional<ShipChartReading>& reading = _state.reading()) {
    const ShipChartReadingView view = shipChartReadingView(*reading, flags);
    _title->setSource(QString::fromStdString(view.title));
    _headerText->setSource(QString::fromStdString(view.header));
    _fare->hide();
    config.lands = view.lands;
    config.readingMode = true;
    config.chartIslands = view.islands;
    config.originLand = view.originLand;
    config.revealedLands = view.revealedLands;
    config.smeared = view.smeared;
    status = view.status;
  } else {
    _title->setSource(QString::fromStdString(_state.captainName()));
    _headerText->setSource(QStringLiteral("Pick a land to set sail. Fare: "));
    _fare->show();
    config.lands = shipVoyageLands(_ports.land ? _ports.land() : nullptr, gold, flags);
    config.sailingTo = _state.sailingTo();
    // While the state names a destination the chart gets no callback, so no second land can be
    // tapped until it clears.
    if (!_state.sailingTo()) config.onSail = [this](const sim::ShipPort& port) { sail(port); };
    status = shipVoyageStatusLine(_state, gold);
  }
  _chart->setConfig(std::move(config));
  _status->setSource(QString::fromStdString(status.text));
  _status->setProperty("error", status.error);
  _status->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; background: transparent;")
                             .arg(status.error ? QStringLiteral("#C45C5C") : QStringLiteral("#8A7A66")));
  // Comes last because the new header text and the fare's visibility decide the header's width and
  // height, and with them everything below.
  layoutPanel();
}

void ShipVoyagePanel::sail(const sim::ShipPort& port) {
  // Before the world takes intents nothing is sent and the panel stays as it was.
  if (!_ports.submit) return;
  // The voyage has begun in the state before submit runs. The port is read again after this call,
  // which may rebuild the chart and delete the tapped widget; that works because the chart passes
  // a copy of the port, not its member.
  _state.beginVoyage(port.landId);
  _ports.submit(sim::SailShipIntent{"", port.landId});
}

// Stacks the rows from the top with y, which ends as the frame's height. A panelWidth of 600 gives
// a frame of 568, an inner width of 532 and a chart height of 399; with a header of 20 the frame
// is 541 high, and in a window 800 high it starts at 129.
void ShipVoyagePanel::layoutPanel() {
  constexpr int kMargin = 16;
  constexpr int kPadX = 18;
  const double panelWidth = std::min(shipPanelWidthFor(height()), static_cast<double>(width()));
  const int frameW = std::max(0, static_cast<int>(panelWidth) - 2 * kMargin);
  const int inner = std::max(0, frameW - 2 * kPadX);
  const int chartH = inner * 3 / 4;
  // A wrapped line in a row shrinks to its longest word unless told how wide it may be.
  const int room = std::max(0, inner - (_fare->isVisible() ? 60 : 0));
  // The font size comes from the style sheet, which applies only once the widget is polished;
  // measured earlier, the text could have the width of another font.
  _headerText->ensurePolished();
  const int natural = _headerText->fontMetrics().horizontalAdvance(_headerText->text()) + 6;
  // A short line keeps its own width, so the fare sits right beside it; a longer one wraps at the
  // room left. This must precede the size hint below, because the wrapped height depends on the
  // width.
  _headerText->setFixedWidth(std::min(room, natural));
  const int headerH = std::max(20, _header->sizeHint().height());
  int y = 14;
  _title->setGeometry(kPadX, y, inner, 44);
  _close->setGeometry(kPadX + inner - 32, y + 6, 32, 32);
  y += 44 + 4;
  _header->setGeometry(kPadX, y, inner, headerH);
  y += headerH + 12;
  _chart->setGeometry(kPadX, y, inner, chartH);
  y += chartH + 10;
  _status->setGeometry(kPadX, y, inner, 22);
  y += 22 + 16;
  // The top never rises above the margin, even when the frame is taller than the window.
  _frame->setGeometry((width() - frameW) / 2, std::max(kMargin, (height() - y) / 2), frameW, y);
}

void ShipVoyagePanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 150));
}

void ShipVoyagePanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutPanel();
}

void ShipVoyagePanel::mousePressEvent(QMouseEvent* event) {
  // The world under the panel takes no click; only the close button closes it.
  event->accept();
}

}  // namespace quill::client
