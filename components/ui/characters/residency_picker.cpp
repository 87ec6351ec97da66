/*
 * Lets a new player pick a home town from a row of cards and hands the chosen land's id to the
 * page's callback. The cards are built once; their area pictures and creatures are filled in by
 * loadPictures(), first without a data folder and again when setDataFolder() supplies one. Cards,
 * areas and creature strips are kept in parallel lists in the order of kResidencyCards, so one
 * index serves them all. A card's map button opens a dialog whose minimap view stays pending until
 * it has a picture from the shared cache or one of its own, or fails.
 */
#include "components/ui/characters/residency_picker.h"

#include <QBoxLayout>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "client/ui/modal_host.h"
#include "client/ui/theme.h"
#include "client/ui/ui_text.h"
#include "components/game/map/floor_map_assets.h"
#include "components/game/map/game_map.h"
#include "components/game/map/minimap_cache.h"
#include "components/ui/characters/creature_animation_preview.h"
#include "imports/creature_catalog.h"
#include "imports/dungeon_floors.h"
#include "sim/core/asset_bundle.h"
#include "sim/map/floor_map.h"
#include "sim/map/tile_collision.h"

namespace quill::client {
namespace {

constexpr int kAreaWidth = 240;
constexpr int kAreaHeight = 150;  // aspect 1.6
constexpr int kMonsterBox = 56;

QString residencyQ(const std::string& s) {
  return QString::fromStdString(s);
}

QString landName(const ResidencyCard& card) {
  return QString::fromUtf8(card.landId);
}

void residencyOnClick(QAbstractButton* button, std::function<void()> action) {
  QObject::connect(button, &QAbstractButton::clicked, button, [action] { GameSfx::withClick(action)(); });
}

// The label lets mouse events through, so a click on a card's text reaches the card button beneath
// it.
QLabel* plain(QWidget* parent, const QString& style) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setStyleSheet(style + QStringLiteral(" background: transparent; border: none;"));
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

ElidedLabel* elided(QWidget* parent, const QString& style) {
  auto* label = new ElidedLabel(parent);
  label->setStyleSheet(style + QStringLiteral(" background: transparent; border: none;"));
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// Border and padding add up to 3 pixels in both states (1 + 2 unchecked, 3 + 0 checked), so the
// contents do not jump when a card is picked. The name in the selector keeps the rule off the map
// button inside the card.
QString cardStyle(const QString& name) {
  return QStringLiteral(
             "QPushButton#%1 { background: #1F1814; border: 1px solid #6B5340; border-radius: 12px; padding: 2px; }"
             " QPushButton#%1:checked { background: #2A211B; border: 3px solid #D4A84B; padding: 0px; }")
      .arg(name);
}

// A card is one button over its pictures and texts; its size is its layout's.
class ResidencyCardButton final : public QPushButton {
 public:
  using QPushButton::QPushButton;
  // A push button takes its size from its own text and icon, and a card has neither; without these
  // overrides the layout inside would be squeezed.
  [[nodiscard]] QSize sizeHint() const override { return layout() != nullptr ? layout()->sizeHint() : QSize(); }
  [[nodiscard]] QSize minimumSizeHint() const override {
    return layout() != nullptr ? layout()->minimumSize() : QSize();
  }
};

}  // namespace

// The path is relative to the data folder, which loadPictures() puts in front.
std::string residencyAreaAsset(const ResidencyCard& card) {
  return std::string("assets/images/residency/") + card.landId + "_area.png";
}

std::string residencyMapAsset(const ResidencyCard& card) {
  // The floor catalog goes first. The card's own map serves when the catalog is not loaded, lacks
  // this floor or names no map for it.
  if (const sim::DungeonFloor* floor = sim::DungeonFloors::byId(card.floorId); floor != nullptr && !floor->map.empty())
    return floor->map;
  return card.mapAsset;
}

// Takes the first three creatures of the floor that the creature catalog knows. With fewer than
// three the partial list is dropped and not topped up: if only two of five are known, the result
// is the card's own list.
std::vector<std::int64_t> residencyMonsterIds(const ResidencyCard& card) {
  std::vector<std::int64_t> ids;
  if (const sim::DungeonFloor* floor = sim::DungeonFloors::byId(card.floorId)) {
    for (const std::int64_t id : floor->creatures) {
      if (ids.size() < 3 && sim::CreatureImport::byId(id) != nullptr) ids.push_back(id);
    }
  }
  if (ids.size() < 3) ids.assign(card.monsterIds.begin(), card.monsterIds.end());
  return ids;
}

// Leaves 120 pixels around the square and keeps it between 240 and 720: a shorter side of 720
// gives 600, one of 300 gives 240, and one of 1080 gives 720.
int residencyMapSide(int shorterScreenSide) {
  return std::clamp(shorterScreenSide - 120, 240, 720);
}

ResidencyMinimapView::ResidencyMinimapView(const ResidencyCard& card, std::string dataFolder, QWidget* parent)
    : QWidget(parent), _card(card), _dataFolder(std::move(dataFolder)) {
  setObjectName(QStringLiteral("residency-minimap-") + landName(card));
  // The ring turns while the picture is pending.
  _spin.setInterval(50);
  QObject::connect(&_spin, &QTimer::timeout, this, [this] {
    // Twelve steps of 30 degrees at 50 ms each make one turn in 600 ms.
    _spinAngle = (_spinAngle + 30) % 360;
    update();
  });
  // Started before load(), which can fail at once and stop the timer; the other way round the ring
  // would be started after the failure.
  _spin.start();
  load();
}

ResidencyMinimapView::~ResidencyMinimapView() {
  // A picture built for this dialog goes with it, even one finished late;
  // the cache's own pictures stay for the rest of the run.
  if (_owned != nullptr) _owned->dispose();
}

// Takes the cache's picture if there is one, and otherwise builds one from the floor's map. The
// hunting grounds are looked up first because both ways end in a paint that uses them.
void ResidencyMinimapView::load() {
  MinimapCache& cache = MinimapCache::instance();
  if (!_dataFolder.empty()) (void)cache.loadHuntingGrounds(_dataFolder);
  _grounds = HuntingGroundCatalog::instance().onFloor(_card.floorId);
  if (auto cached = cache.snapshotFor(_card.floorId)) {
    // The picture belongs to the cache, so it is presented as not owned and the destructor leaves
    // it alone.
    cache.waitForFloor(_card.floorId, this, [this, cached] { present(cached, false); });
    return;
  }
  std::shared_ptr<MinimapSnapshot> built;
  try {
    // Throwing here sends a missing folder down the same path as an unreadable file, bad JSON or
    // an empty map: the catch below shows the failure text.
    if (_dataFolder.empty()) throw std::runtime_error("no data folder");
    // Before the game content is loaded in this run the collision table is
    // empty, and every wall would read as floor.
    if (sim::DungeonFloors::floors().empty()) {
      QFile collision(residencyQ(_dataFolder + "/" + sim::DungeonFloors::collisionPath));
      if (!collision.open(QIODevice::ReadOnly)) throw std::runtime_error("no collision table");
      sim::TileCollision::install(
          sim::TileCollision::fromJson(nlohmann::ordered_json::parse(collision.readAll().toStdString())));
    }
    // Through the run's map cache: a town the game has shown is not read
    // again, and one read here is ready when the game starts.
    if (FloorMapAssets::sourceKey() != _dataFolder) {
      FloorMapAssets::useAssets(std::make_shared<sim::FolderAssetBundle>(_dataFolder), _dataFolder);
    }
    const auto map = GameMap::loadCacheEntry(residencyMapAsset(_card));
    if (map->width < 1 || map->height < 1) throw std::runtime_error("empty map");
    built = MinimapSnapshot::fromCachedFloorMap(*map, std::string(_card.townName));
  } catch (const std::exception&) {
    fail();
    return;
  }
  // Stored before the decoding is due, so the destructor can dispose of the picture even if the
  // dialog closes first. The timer has this widget as its context and does not fire once the
  // widget is gone.
  _owned = built;
  // Decoded on the next turn, as the cache does, so the dialog opens at once.
  QTimer::singleShot(0, this, [this, built] {
    built->rasterize();
    present(built, true);
  });
}

// Ends the pending state either way: a picture without an image counts as a failure, and a usable
// one is kept and painted.
void ResidencyMinimapView::present(std::shared_ptr<MinimapSnapshot> snapshot, bool owned) {
  _spin.stop();
  if (snapshot == nullptr || !snapshot->hasImage()) {
    fail();
    return;
  }
  // A picture from the cache replaces one built here, which is released at once.
  if (!owned && _owned != nullptr) {
    _owned->dispose();
    _owned.reset();
  }
  _snapshot = std::move(snapshot);
  _state = State::ready;
  update();
}

void ResidencyMinimapView::fail() {
  _spin.stop();
  _state = State::failed;
  update();
}

// Empty unless loading failed; a pending view shows the ring instead of words.
QString ResidencyMinimapView::text() const {
  return _state == State::failed ? displayText(QStringLiteral("Map unavailable.")) : QString();
}

void ResidencyMinimapView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0x18, 0x13, 0x10));
  painter.setPen(QPen(QColor(0x4A, 0x3A, 0x2C), 1));
  // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, so the
  // rectangle is made smaller by one to keep its right and bottom edges visible.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
  switch (_state) {
    case State::pending: {
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(QPen(QColor(0xD4, 0xA8, 0x4B), 3));
      const QRectF ring(area.center() - QPointF(16, 16), QSizeF(32, 32));
      // drawArc() counts in sixteenths of a degree and counter-clockwise. The minus sign makes the
      // ring turn clockwise, and 270 * 16 leaves a quarter of it open.
      painter.drawArc(ring, -_spinAngle * 16, 270 * 16);
      break;
    }
    case State::failed:
      painter.setPen(QColor(0xC4, 0xB4, 0x9A));
      painter.drawText(area, Qt::AlignCenter, text());
      break;
    case State::ready:
      // `_snapshot` can be used without a check, since present() stores it before it sets this
      // state.
      paintMinimapLandmarks(painter, area, *_snapshot,
                            {.huntingGrounds = _grounds, .playerLevel = 1, .markerScale = kMarkerScale});
      break;
  }
}

// Builds the whole page and only then selects, loads and lays out, because those three calls use
// the cards, the hint, the footer and the confirm button.
ResidencyPickerPage::ResidencyPickerPage(std::function<void(std::optional<std::string>)> chosen, QWidget* parent)
    : QWidget(parent), _chosen(std::move(chosen)) {
  setObjectName(QStringLiteral("residency-picker"));
  // The page needs the keyboard focus for keyPressEvent() to see the back key.
  setFocusPolicy(Qt::StrongFocus);
  auto* layout = new QVBoxLayout(this);
  // Three cards at their narrowest, 18 apart, take 840 pixels: the side
  // margins leave them room beside a vertical scroll bar at 900 wide.
  layout->setContentsMargins(16, 24, 16, 0);
  auto* title = new UiText(QStringLiteral("Choose your residency"), this);
  title->setAlignment(Qt::AlignCenter);
  title->setStyleSheet(QStringLiteral("color: #EDE3D0; font-size: 26px;"));
  layout->addWidget(title);
  auto* line = new UiText(QStringLiteral("Your adventure starts in this town, and you wake here after death."), this);
  line->setAlignment(Qt::AlignCenter);
  line->setStyleSheet(QStringLiteral("color: #C4B49A;"));
  layout->addWidget(line);
  // A fixed height keeps the two lines from taking a share of the room meant for the cards.
  for (QWidget* w : {static_cast<QWidget*>(title), static_cast<QWidget*>(line)}) {
    w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  layout->addSpacing(18);
  // The cards scroll when the page is too short for them.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("residency-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea#residency-scroll { background: transparent; }"));
  scroll->viewport()->setObjectName(QStringLiteral("residency-viewport"));
  scroll->viewport()->setStyleSheet(QStringLiteral("QWidget#residency-viewport { background: transparent; }"));
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* holder = new QWidget;
  _holder = holder;
  holder->setObjectName(QStringLiteral("residency-cards"));
  holder->setStyleSheet(QStringLiteral("QWidget#residency-cards { background: transparent; }"));
  auto* holderLayout = new QVBoxLayout(holder);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  // This stretch and the one after the row centre the cards vertically when the page is taller
  // than they are.
  holderLayout->addStretch(1);
  _row = new QBoxLayout(QBoxLayout::LeftToRight);
  _row->setSpacing(18);
  for (int i = 0; i < static_cast<int>(std::size(kResidencyCards)); ++i) {
    const ResidencyCard& card = kResidencyCards[i];
    auto* button = new ResidencyCardButton(holder);
    const QString name = QStringLiteral("residency-card-") + landName(card);
    button->setObjectName(name);
    button->setCheckable(true);
    button->setStyleSheet(cardStyle(name));
    button->setMaximumWidth(560);
    // The card grows sideways up to its maximum, but its height stays at what its layout asks for.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* inner = new QVBoxLayout(button);
    inner->setContentsMargins(14, 14, 14, 14);
    inner->setSpacing(8);
    // A town name too long for the card ends in an ellipsis and does not widen it. The style has
    // no colour because select() sets it.
    auto* town = elided(button, QStringLiteral("font-size: 20px; font-weight: bold;"));
    town->setObjectName(QStringLiteral("residency-title-") + landName(card));
    town->setAlignment(Qt::AlignCenter);
    town->setText(displayText(QString::fromUtf8(card.townName)));
    inner->addWidget(town);
    auto* about = plain(button, QStringLiteral("color: #C4B49A;"));
    about->setAlignment(Qt::AlignCenter);
    about->setWordWrap(true);
    about->setText(displayText(QString::fromUtf8(card.description)));
    // At most two lines: a wrapped label's height is otherwise asked for at
    // a narrow width, and the tall card it gives scrolls a page that fits.
    about->setMaximumHeight(about->fontMetrics().lineSpacing() * 2);
    inner->addWidget(about);
    // The picture does not get the mouse-transparent attribute that the texts have: it would also
    // cut off the map button, which is a child of this label.
    auto* area = new QLabel(button);
    area->setObjectName(QStringLiteral("residency-area-") + landName(card));
    area->setFixedSize(kAreaWidth, kAreaHeight);
    area->setAlignment(Qt::AlignCenter);
    area->setStyleSheet(QStringLiteral("background: #181310; border: none; border-radius: 8px;"));
    auto* areaLayout = new QHBoxLayout(area);
    areaLayout->setContentsMargins(6, 6, 6, 6);
    auto* map = new UiButton(QString(), area, theme::icon::globe);
    map->setObjectName(QStringLiteral("residency-map-") + landName(card));
    map->setTooltipSource(QStringLiteral("Map"));
    map->setKind("flat");
    residencyOnClick(map, [this, i] { (void)openMap(i); });
    areaLayout->addWidget(map, 0, Qt::AlignRight | Qt::AlignTop);
    inner->addWidget(area, 0, Qt::AlignHCenter);
    auto* strip = new QFrame(button);
    strip->setFixedHeight(64);
    // Covers the creatures inside too, so a click on one of them selects the card.
    strip->setAttribute(Qt::WA_TransparentForMouseEvents);
    strip->setStyleSheet(QStringLiteral("background: #181310; border: 1px solid #4A3A2C; border-radius: 6px;"));
    auto* monsters = new QHBoxLayout(strip);
    monsters->setContentsMargins(4, 4, 4, 4);
    inner->addWidget(strip);
    residencyOnClick(button, [this, i] { select(i); });
    // Equal stretch factors give the cards equal widths while they stand side by side.
    _row->addWidget(button, 1);
    _cards.push_back(button);
    _areas.push_back(area);
    _strips.push_back(monsters);
  }
  holderLayout->addLayout(_row);
  holderLayout->addStretch(1);
  scroll->setWidget(holder);
  layout->addWidget(scroll, 1);
  auto* footerStrip = new QFrame(this);
  footerStrip->setObjectName(QStringLiteral("residency-footer"));
  footerStrip->setStyleSheet(
      QStringLiteral("QFrame#residency-footer { background: #120E0B; border-top: 1px solid #4A3A2C; }"));
  _footer = new QBoxLayout(QBoxLayout::LeftToRight, footerStrip);
  _footer->setContentsMargins(16, 12, 16, 12);
  _hint = plain(footerStrip, QStringLiteral("color: #C4B49A;"));
  _hint->setObjectName(QStringLiteral("residency-hint"));
  _hint->setWordWrap(true);
  _hint->setText(displayText(QStringLiteral("A Hearthwarden in every town can move your residency later.")));
  _footer->addWidget(_hint, 1);
  // Made without a text; select() below gives it the first town's name.
  _confirm = new UiButton(QString(), footerStrip);
  _confirm->setObjectName(QStringLiteral("residency-confirm"));
  _confirm->setKind("filled");
  residencyOnClick(_confirm, [this] { confirm(); });
  _footer->addWidget(_confirm);
  layout->addWidget(footerStrip);
  select(0);
  // No data folder is set yet, so this pass leaves the areas dark and fills the strips with the
  // creature ids known so far.
  loadPictures();
  applyLayout();
}

// The pictures are loaded again in each case, even if the floors were already there or failed to
// load, because the new folder alone can supply them.
void ResidencyPickerPage::setDataFolder(std::string dataFolder) {
  _dataFolder = std::move(dataFolder);
  // Before any world was loaded in this run the floors and creatures are not
  // read yet; the cards need both. A pack that fails leaves the fallbacks.
  if (sim::DungeonFloors::floors().empty()) {
    try {
      sim::DungeonFloors::load();
      sim::CreatureImport::load();
    } catch (const std::exception& e) {
      qWarning("The residency cards read no floors: %s", e.what());
    }
  }
  loadPictures();
}

void ResidencyPickerPage::loadPictures() {
  for (std::size_t i = 0; i < _areas.size(); ++i) {
    const ResidencyCard& card = kResidencyCards[i];
    QImage area;
    if (!_dataFolder.empty()) area.load(residencyQ(_dataFolder + "/" + residencyAreaAsset(card)));
    // Without its picture the area stays a plain dark box.
    _areas[i]->setPixmap(area.isNull()
                             ? QPixmap()
                             : QPixmap::fromImage(area.scaled(kAreaWidth, kAreaHeight, Qt::KeepAspectRatioByExpanding,
                                                              Qt::SmoothTransformation)));
    // The strip is made anew: the catalogs may have come in since.
    QHBoxLayout* strip = _strips[i];
    // takeAt() removes the item from the layout but deletes nothing, so the preview and its item
    // are deleted here one by one.
    while (QLayoutItem* item = strip->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    for (const std::int64_t id : residencyMonsterIds(card)) {
      auto* monster = new CreatureAnimationPreview(_dataFolder, id, kMonsterBox, strip->parentWidget());
      monster->setObjectName(QStringLiteral("residency-monster-%1-%2").arg(landName(card)).arg(id));
      strip->addWidget(monster, 1, Qt::AlignCenter);
    }
  }
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  // The ignored width policy stops the layout from asking how wide the full text is, so a long
  // name cannot push its card wider.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// Measured against the present width at each call, so the text grows back when the label gets
// wider. A negative width counts as 0.
QString ElidedLabel::shownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, contentsRect().width()));
}

QSize ElidedLabel::minimumSizeHint() const {
  // The label may shrink to nothing sideways, but it keeps the height of a line.
  return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // QLabel would paint the full text cut off at the edge, so the shortened one is drawn here, with
  // the label's own alignment, palette and enabled state.
  style()->drawItemText(&p, contentsRect(), static_cast<int>(alignment() | Qt::TextSingleLine), palette(), isEnabled(),
                        shownText(), foregroundRole());
}

void ResidencyPickerPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A page that comes up fades in over the one it covers, as a route does.
  auto* fade = new QGraphicsOpacityEffect(this);
  // Transparent from the start, so the page does not flash at full strength before the animation's
  // first step.
  fade->setOpacity(0);
  setGraphicsEffect(fade);
  auto* rise = new QPropertyAnimation(fade, "opacity", fade);
  rise->setDuration(300);
  rise->setStartValue(0.0);
  rise->setEndValue(1.0);
  // Once fully shown the effect goes, so the page paints as any other.
  QObject::connect(rise, &QPropertyAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
  rise->start(QAbstractAnimation::DeleteWhenStopped);
}

// `index` must be that of a card, as it is used unchecked for the town's name below.
void ResidencyPickerPage::select(int index) {
  _selected = index;
  for (int i = 0; i < static_cast<int>(_cards.size()); ++i) {
    // The cards are not in an exclusive group, so the marks are set by hand. A click on the
    // selected card has just switched it off; this switches it on again.
    _cards[i]->setChecked(i == index);
    if (auto* title =
            _cards[i]->findChild<QLabel*>(QStringLiteral("residency-title-") + landName(kResidencyCards[i]))) {
      // setStyleSheet() replaces the whole sheet, so size, weight, background and border are
      // repeated although only the colour differs.
      title->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: bold; background: transparent;"
                                          " border: none;")
                               .arg(i == index ? QStringLiteral("#D4A84B") : QStringLiteral("#EDE3D0")));
    }
  }
  _confirm->setSource(msg(QStringLiteral("Live in {town}"),
                          {{QStringLiteral("town"), QString::fromUtf8(kResidencyCards[index].townName)}}));
}

void ResidencyPickerPage::confirm() {
  // The page does not close itself; whoever gets the id does that. Without a click on any card the
  // id is that of the first, selected by the constructor.
  if (_chosen) _chosen(std::string(kResidencyCards[_selected].landId));
}

QDialog* ResidencyPickerPage::openMap(int index) {
  // An index out of range is moved to the nearest card: with three cards, -1 opens the first and 7
  // the last.
  const ResidencyCard& card = kResidencyCards[std::clamp(index, 0, static_cast<int>(std::size(kResidencyCards)) - 1)];
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("residency-map-dialog"));
  // The dialog deletes itself when closed, so the returned pointer must not be kept beyond that.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setStyleSheet(QStringLiteral("QDialog { background: #1F1814; }"));
  // The game's screen is the window it is drawn in; a desktop screen larger
  // than the window would push the square past the window's foot.
  const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  // The window's size is tried first, then the screen's, and 1280 x 720 if there is neither. A
  // window of 900 x 700 gives a square of 580.
  QSize available = window() != nullptr ? window()->size() : QSize();
  if (available.isEmpty()) available = screen != nullptr ? screen->availableSize() : QSize(1280, 720);
  const int side = residencyMapSide(std::min(available.width(), available.height()));
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(16, 16, 16, 16);
  auto* head = new QHBoxLayout;
  auto* title = elided(dialog, QStringLiteral("color: #EDE3D0; font-size: 18px;"));
  // The land's label for its surface floor: its name and the offset 0.
  title->setText(
      displayText(QStringLiteral("Map of {land}"), {{QStringLiteral("land"), QString::fromUtf8(card.landName)}}) +
      QStringLiteral(" 0"));
  head->addWidget(title, 1);
  auto* close = new UiButton(QString(), dialog, theme::icon::close);
  close->setObjectName(QStringLiteral("residency-map-close"));
  close->setTooltipSource(QStringLiteral("Close"));
  close->setKind("flat");
  QObject::connect(close, &QAbstractButton::clicked, dialog,
                   [dialog] { GameSfx::withClick([dialog] { dialog->accept(); })(); });
  head->addWidget(close);
  layout->addLayout(head);
  auto* square = new ResidencyMinimapView(card, _dataFolder, dialog);
  // The view has no size of its own, so this fixed square also decides how large the dialog
  // becomes.
  square->setFixedSize(side, side);
  layout->addWidget(square);
  modal::open(dialog);
  return dialog;
}

// Switches between cards in a row and cards in a column by the page's width. The constructor and
// each resize call it, so it sets both variants in full and does not rely on the earlier one.
void ResidencyPickerPage::applyLayout() {
  _wide = residencyWideLayout(width());
  _row->setDirection(_wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  _row->setSpacing(_wide ? 18 : 14);
  // Narrow: each card centred in the column, at most 560 wide.
  for (QPushButton* card : _cards) _row->setAlignment(card, _wide ? Qt::Alignment() : Qt::AlignHCenter);
  _footer->setDirection(_wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  _hint->setAlignment(_wide ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
  // A direction changed after the first layout pass needs a new pass.
  _row->invalidate();
  _footer->invalidate();
  _holder->layout()->invalidate();
  _holder->updateGeometry();
  _holder->adjustSize();
  if (layout() != nullptr) layout()->invalidate();
  // In the narrow layout the button stands under the hint and takes the full width.
  _confirm->setSizePolicy(_wide ? QSizePolicy::Preferred : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ResidencyPickerPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyLayout();
}

// The page is left only by choosing: the back key does nothing.
void ResidencyPickerPage::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
    // Accepting the event keeps it from travelling on to the parent widget, which might close the
    // page.
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ResidencyPickerPage::paintEvent(QPaintEvent*) {
  // Filling the whole rectangle hides the page that lies beneath this one.
  QPainter(this).fillRect(rect(), QColor(0x16, 0x11, 0x0E));
}

}  // namespace quill::client
