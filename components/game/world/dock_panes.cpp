/*
 * Lays out and paints the docked right pane: the minimap on top, then the hero's gear and status
 * side by side, the offense list and, where they fit, the hotbar's cells. The hero's figures are
 * copied into a DockedHeroView, which RightDockPane::showHero hands to three sections that repaint
 * only when the view differs from their last one. layoutParts() places all the parts and runs
 * again on a resize, a new minimap or a change in whether the spells fit. The hotbar grid holds no
 * cells itself: it asks `bar` for the view at each paint and press and does nothing while there is
 * none.
 */
#include "components/game/world/dock_panes.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include "components/game/hud/game_ui_text.h"

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "client/ui/theme.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/right_pane_metrics.h"
#include "components/game/panels/gear_glyph_painter.h"
#include "engine/qt/qpainter_canvas.h"
#include "imports/item_catalog.h"
#include "sim/world/headless_actor.h"

namespace quill::client {

namespace {

constexpr int kInset = 6;
constexpr double kCardInset = 7;

const QColor kCardFill(20, 16, 12, 225);
const QColor kCardFrame(0x9A, 0x7A, 0x3A);
const QColor kGold(0xD4, 0xA8, 0x4B);
const QColor kText(0xED, 0xE3, 0xD0);
const QColor kMuted(0xB8, 0xAC, 0x98);
const QColor kCell(0x2A, 0x22, 0x1B);
const QColor kCellFrame(0x6B, 0x53, 0x40);
const QColor kLife(0xC4, 0x4A, 0x3C);
const QColor kMana(0x3C, 0x6E, 0xC4);

// Rounds down and turns a negative length into 0, as a pane too small for its parts can yield one:
// 103.8 becomes 103 and -4 becomes 0.
int px(double v) {
  return static_cast<int>(std::floor(std::max(v, 0.0)));
}

void card(QPainter& p, const QRectF& r) {
  // With the rectangle drawn in by half a pixel, the one-pixel frame lies wholly inside it and
  // falls on whole pixels instead of being smeared over two.
  p.setPen(QPen(kCardFrame, 1));
  p.setBrush(kCardFill);
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void bar(QPainter& p, const QRectF& r, std::int64_t value, std::int64_t max, const QColor& color) {
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x12, 0x0E, 0x0B));
  p.drawRoundedRect(r, 3, 3);
  // The fill is clamped but the text is not: 30 of 120 fills a quarter, 150 of 120 fills the bar
  // and still reads "150 / 120". A maximum of 0 leaves the trough empty rather than dividing by
  // it.
  const double share = max > 0 ? std::clamp(static_cast<double>(value) / static_cast<double>(max), 0.0, 1.0) : 0;
  if (share > 0) {
    p.setBrush(color);
    p.drawRoundedRect(QRectF(r.left(), r.top(), r.width() * share, r.height()), 3, 3);
  }
  p.setPen(kText);
  p.setFont(theme::interfaceFont(r.height() * 0.78, QFont::DemiBold));
  p.drawText(r, Qt::AlignCenter, QStringLiteral("%1 / %2").arg(value).arg(max));
}

QString elided(const QFont& font, const QString& text, double width) {
  return QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(width, 0.0));
}

}  // namespace

DockedHeroView dockedHeroViewOf(const sim::HeadlessActor& hero, sim::Timestamp now,
                                const AuthoritativeCombatDisplayState* display) {
  // The same offense as the character panel's: the server's sheet while it
  // runs the world, the hero's own figures only where this client does.
  const CharacterSheet sheet = characterSheetOf(hero, now, std::nullopt, display);
  DockedHeroView v;
  v.name = hero.name;
  v.className = sheet.className;
  v.level = sheet.level;
  v.life = hero.hp;
  v.maxLife = hero.maxHp;
  v.mana = hero.mana;
  v.maxMana = hero.maxMana;
  v.gold = hero.gold;
  for (const auto& [slot, entry] : hero.equipment) {
    // The slot becomes an index into an array of kGearSlots entries, so a number outside it must
    // be dropped before the write below.
    if (slot < 0 || slot >= kGearSlots) continue;
    // A crafted item with a look of its own is shown by that look's class id; a look of 0 or less
    // means the item's own class.
    v.gear[static_cast<std::size_t>(slot)] =
        entry.craft && entry.craft->look > 0 ? entry.craft->look : entry.itemClassId;
  }
  // A sheet without offense leaves the list empty, which paintOffense() turns into its "No
  // fighting skill yet" line. Weapon rows go in first, so a card too short for the list drops the
  // element rows before them.
  if (sheet.offense) {
    v.offense = sheet.offense->weaponRows;
    v.offense.insert(v.offense.end(), sheet.offense->elementTiles.begin(), sheet.offense->elementTiles.end());
  }
  return v;
}

// The untranslated title also makes the object name, so "Spells" becomes "dock-card-spells" in any
// language; the heading gets the title as its source text. The stretch added last holds the title
// at the top until there is content.
DockSectionCard::DockSectionCard(const char* title, QWidget* parent) : QFrame(parent) {
  QString name = QString::fromLatin1(title).toLower();
  setObjectName(QStringLiteral("dock-card-") + name);
  setAttribute(Qt::WA_StyledBackground);
  // Matched by a property, not the name: a docked card may be renamed, and
  // its labels (frames too) must not take the border.
  setProperty("dockCard", true);
  setStyleSheet(
      QStringLiteral("QFrame[dockCard=\"true\"] { background: rgba(20,16,12,225); border: 1px solid #9A7A3A;"
                     " border-radius: 8px; }"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kInset, kInset, kInset, kInset);
  layout->setSpacing(4);
  auto* heading = new GameUiText(QString::fromLatin1(title), true, this);
  heading->setObjectName(QStringLiteral("dock-card-title"));
  heading->setTextFormat(Qt::PlainText);
  heading->setStyleSheet(
      QStringLiteral("color: #D4A84B; font-size: 13px; font-weight: bold; background: transparent;"
                     " border: none;"));
  layout->addWidget(heading);
  layout->addStretch(1);
}

void DockSectionCard::setContent(QWidget* content) {
  auto* column = static_cast<QVBoxLayout*>(layout());
  // The card disposes of its content, and the old widget goes only when control is back in the
  // event loop. Pass a different widget from the present one, or the new content would be deleted
  // with the old.
  if (_content) _content->deleteLater();
  _content = content;
  if (content == nullptr) return;
  content->setParent(this);
  column->insertWidget(1, content, 1);
  // The content takes the card's whole height below the title, not half of
  // it beside the stretch that holds an empty card's title up.
  if (QLayoutItem* last = column->itemAt(column->count() - 1); last != nullptr && last->spacerItem() != nullptr) {
    // takeAt() hands the item over to the caller, so it has to be deleted here. Later calls find a
    // widget in the last place and leave it alone.
    delete column->takeAt(column->count() - 1);
  }
}

DockedHeroSection::DockedHeroSection(Kind kind, std::string dataFolder, QWidget* parent)
    : QWidget(parent), _kind(kind), _dataFolder(std::move(dataFolder)) {
  // Indexed by the number of the kind, so the names must stay in the order status, gear, offense.
  static constexpr const char* kNames[] = {"docked-status", "docked-gear", "docked-offense"};
  setObjectName(QString::fromLatin1(kNames[static_cast<int>(kind)]));
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
}

// Returns whether a repaint was asked for. The first view always counts as new, even when it
// equals the empty one the section starts with; without `_shown` such a hero would be taken as
// unchanged.
bool DockedHeroSection::present(const DockedHeroView& view) {
  if (_shown && view == _view) return false;
  _shown = true;
  _view = view;
  update();
  return true;
}

int DockedHeroSection::heightForWidth(int) const {
  // Name, class and level, two bars and the gold: four rows.
  return _kind == Kind::status ? static_cast<int>(2 * kCardInset + 4 * 18 + 3 * 4) : -1;
}

const QImage* DockedHeroSection::iconFor(std::int64_t classId) {
  // Only catalog classes are looked up, so the cache is bounded by the catalog.
  if (sim::ItemImport::byId(classId) == nullptr) return nullptr;
  auto it = _icons.find(classId);
  // A picture that cannot be loaded is kept as a null image, so the disk is tried once for each
  // class and not at every paint. The caller gets null for it and draws a label instead.
  if (it == _icons.end()) {
    QImage image(QString::fromStdString(_dataFolder) + QStringLiteral("/assets/images/items/") +
                 QString::number(classId) + QStringLiteral(".png"));
    it = _icons.emplace(classId, std::move(image)).first;
  }
  return it->second.isNull() ? nullptr : &it->second;
}

void DockedHeroSection::paintEvent(QPaintEvent*) {
  ++_paints;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  card(p, rect());
  switch (_kind) {
    case Kind::status:
      paintStatus(p);
      break;
    case Kind::gear:
      paintGear(p);
      break;
    case Kind::offense:
      paintOffense(p);
      break;
  }
}

QString dockedHeroLevelLine(std::int64_t level, const std::string& className) {
  // Through the table's own entry: "Lv" and " - " are too few letters for
  // the renderer to recognise the filled text by its template. The class
  // name is translated in its own right, as the entry takes it untranslated.
  return L10n::trf(QStringLiteral("Lv {level} - {className}"),
                   {{QStringLiteral("level"), QString::number(level)},
                    {QStringLiteral("className"), L10n::render(QString::fromStdString(className))}});
}

// Rows go down from a running `y`, each step a little more than the height of the row above it.
// Long names and lines are shortened with an ellipsis to the inner width, so they never run over
// the frame.
void DockedHeroSection::paintStatus(QPainter& p) {
  const QRectF inner = QRectF(rect()).adjusted(kCardInset, kCardInset, -kCardInset, -kCardInset);
  double y = inner.top();
  const QFont name = theme::interfaceFont(13, QFont::DemiBold);
  p.setFont(name);
  p.setPen(kGold);
  p.drawText(QRectF(inner.left(), y, inner.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
             elided(name, QString::fromStdString(_view.name), inner.width()));
  y += 22;
  const QFont small = theme::interfaceFont(11);
  p.setFont(small);
  p.setPen(kMuted);
  const QString level = dockedHeroLevelLine(_view.level, _view.className);
  p.drawText(QRectF(inner.left(), y, inner.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
             elided(small, level, inner.width()));
  y += 22;
  bar(p, QRectF(inner.left(), y, inner.width(), 14), _view.life, _view.maxLife, kLife);
  y += 18;
  bar(p, QRectF(inner.left(), y, inner.width(), 14), _view.mana, _view.maxMana, kMana);
  y += 18;
  p.setFont(small);
  p.setPen(kGold);
  const QString gold = msg(QStringLiteral("{gold} gold"), {{QStringLiteral("gold"), QString::number(_view.gold)}});
  // The last row is left out rather than cut when the card is too short for it, with one pixel of
  // tolerance.
  if (y + 16 <= inner.bottom() + 1)
    p.drawText(QRectF(inner.left(), y, inner.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
               elided(small, gold, inner.width()));
}

void DockedHeroSection::paintGear(QPainter& p) {
  const QRectF inner = QRectF(rect()).adjusted(kCardInset, kCardInset, -kCardInset, -kCardInset);
  // The largest square that fits three columns and four rows with gaps of 4: an inner area of 128
  // by 172 gives min(120 / 3, 160 / 4) = 40, and one of 98 by 172 gives 30. An area smaller than
  // the gaps gives 0, not a negative size.
  const double slot = std::max(std::min((inner.width() - 8) / 3, (inner.height() - 12) / 4), 0.0);
  const GearLayout& layout = gearLayout();
  for (std::size_t row = 0; row < layout.size(); ++row) {
    for (std::size_t col = 0; col < layout[row].size(); ++col) {
      const std::optional<EQ> eq = layout[row][col];
      // A place the layout leaves open gets no frame, but it still takes up its column, so the
      // cells beside it stay in line.
      if (!eq) continue;
      const QRectF cell(inner.left() + static_cast<double>(col) * (slot + 4),
                        inner.top() + static_cast<double>(row) * (slot + 4), slot, slot);
      p.setPen(QPen(kCellFrame, 1));
      p.setBrush(kCell);
      p.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
      // The layout's value is the same slot number that dockedHeroViewOf() stored the gear under.
      // The bounds check below turns a slot outside the array into an empty one.
      const auto index = static_cast<std::size_t>(*eq);
      const std::optional<std::int64_t> worn = index < _view.gear.size() ? _view.gear[index] : std::nullopt;
      if (!worn) {
        paintEquipmentSlotGlyph(p, cell.adjusted(slot * 0.2, slot * 0.2, -slot * 0.2, -slot * 0.2),
                                static_cast<std::int64_t>(index));
        continue;
      }
      if (const QImage* image = iconFor(*worn)) {
        // Without smoothing the enlarged item picture keeps its hard pixel edges. The setting
        // stays on the painter, but nothing else here draws images.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(cell.adjusted(2, 2, -2, -2), *image);
      } else {
        p.setPen(kGold);
        p.setFont(theme::interfaceFont(std::max(slot / 3, 6.0), QFont::DemiBold));
        p.drawText(cell, Qt::AlignCenter, QString::fromStdString(gearSlotShortLabel(static_cast<std::int64_t>(index))));
      }
    }
  }
}

void DockedHeroSection::paintOffense(QPainter& p) {
  const QRectF inner = QRectF(rect()).adjusted(kCardInset, kCardInset, -kCardInset, -kCardInset);
  const QFont title = theme::interfaceFont(12, QFont::DemiBold);
  p.setFont(title);
  p.setPen(kGold);
  p.drawText(QRectF(inner.left(), inner.top(), inner.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
             L10n::render(QStringLiteral("Offense")));
  double y = inner.top() + 22;
  const QFont row = theme::interfaceFont(11);
  if (_view.offense.empty()) {
    p.setFont(row);
    p.setPen(kMuted);
    p.drawText(QRectF(inner.left(), y, inner.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
               elided(row, L10n::render(QStringLiteral("No fighting skill yet")), inner.width()));
    return;
  }
  for (const OffenseRow& r : _view.offense) {
    // Only whole rows are drawn. With an inner height of 60 the rows start 22 and 40 below the top
    // and end at 38 and 56; a third would end at 74, past the limit of 61, so the list stops after
    // two.
    if (y + 16 > inner.bottom() + 1) break;
    QColor swatch = QColor::fromRgba(r.colorArgb);
    // A colour of 0 is fully transparent and would leave no dot to see, so gold takes its place.
    if (r.colorArgb == 0) swatch = kGold;
    p.setPen(Qt::NoPen);
    p.setBrush(swatch);
    p.drawEllipse(QRectF(inner.left(), y + 4, 8, 8));
    p.setFont(row);
    p.setPen(kText);
    const QString rating = QString::number(r.rating);
    // The rating is measured first and the label gets what is left, so a long label is shortened
    // and the number always stays whole. The 12 pixels at the left are the dot and its gap.
    const double ratingWidth = QFontMetricsF(row).horizontalAdvance(rating) + 4;
    p.drawText(QRectF(inner.left() + 12, y, inner.width() - 12 - ratingWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
               elided(row, L10n::render(QString::fromStdString(r.label)), inner.width() - 12 - ratingWidth));
    p.setPen(kGold);
    p.drawText(QRectF(inner.left(), y, inner.width(), 16), Qt::AlignRight | Qt::AlignVCenter, rating);
    y += 18;
  }
}

void DockedHeroSection::mousePressEvent(QMouseEvent* event) {
  // Only the gear section with a `clicked` handler takes the press, with any mouse button. In
  // every other case the base class ignores the event, and Qt offers it to the parent.
  if (_kind == Kind::gear && clicked) {
    GameSfx::withClick(clicked)();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

RightDockPane::RightDockPane(std::string dataFolder, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("docked-right-pane"));
  _status = new DockedHeroSection(DockedHeroSection::Kind::status, dataFolder, this);
  _gear = new DockedHeroSection(DockedHeroSection::Kind::gear, dataFolder, this);
  _offense = new DockedHeroSection(DockedHeroSection::Kind::offense, dataFolder, this);
  // The hotbar's cells are the action bar's; the card holds their place.
  _spells = new DockSectionCard("Spells", this);
  _grid = new DockedHotbarGrid(this);
  layoutParts();
}

// Null for a part that is not one of the three painted hero sections, so callers must check the
// result.
DockedHeroSection* RightDockPane::section(Part part) const {
  switch (part) {
    case Part::status:
      return _status;
    case Part::gear:
      return _gear;
    case Part::offense:
      return _offense;
    default:
      return nullptr;
  }
}

void RightDockPane::setFitsSpells(bool fits) {
  if (fits == _fitsSpells) return;
  _fitsSpells = fits;
  layoutParts();
}

void RightDockPane::setMinimap(QWidget* minimap, std::function<void(double)> setEdge) {
  _minimap = minimap;
  // The callback must be stored before layoutParts() runs, since that is where the map is told its
  // edge.
  _setMapEdge = std::move(setEdge);
  if (minimap != nullptr) minimap->setParent(this);
  layoutParts();
  // setParent() hides a widget, so the map has to be shown again; doing it after the layout means
  // it appears in its place.
  if (minimap != nullptr) minimap->show();
}

void RightDockPane::showHero(const DockedHeroView& view) {
  _status->present(view);
  _gear->present(view);
  _offense->present(view);
  // The clock counts seconds and must not run backwards; the steady clock is untouched by changes
  // to the system time. `clockSeconds` replaces it when set, and both `_combatRefresh` calls below
  // must be given the same clock.
  const double now = clockSeconds
                         ? clockSeconds()
                         : std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  bool ask = false;
  // A change of worn gear, the first view included, requests new combat figures. Without a change
  // due() is still polled, so showHero() has to keep being called for an unchanged hero too, or a
  // refresh that falls due later is never asked for.
  if (!_gearSeen || *_gearSeen != view.gear) {
    _gearSeen = view.gear;
    ask = _combatRefresh.request(now);
  } else {
    ask = _combatRefresh.due(now);
  }
  if (ask && refreshCombat) refreshCombat();
}

void RightDockPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutParts();
}

// Works from the top down for the map, the gear row and the offense, while the spells card is
// fixed to the bottom edge. The offense takes whatever remains between them, so it is the part
// that gives way in a low pane.
void RightDockPane::layoutParts() {
  const double w = std::max(width() - 2.0 * kInset, 0.0);
  const double h = std::max(height() - 2.0 * kInset, 0.0);
  const RightPaneMetrics m{w, h};
  // Right-aligned, top to bottom: minimap, status and gear, offense, spells.
  double y = kInset;
  const double right = kInset + w;
  _mapEdge = m.paneMapSize(_fitsSpells);
  // The map's block: its label row and gap above the square.
  const double block = _mapEdge + 33;
  // Only the map itself is optional: its block keeps its room in `y` without one, so the cards
  // below do not jump when it arrives. The edge is set before the move.
  if (_minimap) {
    if (_setMapEdge) _setMapEdge(_mapEdge);
    _minimap->move(px(right - _mapEdge), px(y));
  }
  y += block + 6;
  DockedHeroSection* status = _status;
  // The row asks the status section how high it would be at a given width, so the gear and the
  // status can be sized together.
  const GearStatusRowLayout row = layoutGearStatusRow(w, {m.gearWidth(), m.gearHeight()}, [status](double width) {
    return static_cast<double>(status->heightForWidth(static_cast<int>(width)));
  });
  _gear->setGeometry(px(kInset + row.gear.left), px(y + row.gear.top), px(row.gear.width()), px(row.gear.height()));
  _status->setGeometry(px(kInset + row.status.left), px(y + row.status.top), px(row.status.width()),
                       px(row.status.height()));
  y += row.size.height + 6;
  // The extra 24 is the card's title strip, the same 24 taken off again at the top of the grid's
  // area below.
  const double spells = _fitsSpells ? m.spellsHeight() + 24 : 0;
  const double bottom = kInset + h;
  // With the bottom at 700, `y` at 400 and spells of 120, the offense gets 700 - 400 - 126 = 174.
  // Without spells the gap of 6 goes as well and it gets the full 300.
  const double offense = std::max(bottom - y - (spells > 0 ? spells + 6 : 0), 0.0);
  _offense->setGeometry(px(kInset), px(y), px(w), px(offense));
  _spells->setVisible(_fitsSpells);
  _metrics = m;
  // Emptied first, so that a pane where the spells do not fit ends with no area and the grid is
  // hidden below.
  _spellGridArea = QRect();
  if (_fitsSpells) {
    _spells->setGeometry(px(kInset), px(bottom - spells), px(w), px(spells));
    // Under the card's title, inside its frame.
    _spellGridArea = _spells->geometry().adjusted(kInset, 24, -kInset, -kInset);
  }
  _grid->setVisible(!_spellGridArea.isEmpty());
  if (!_spellGridArea.isEmpty()) {
    // A little larger than the cells' room, so their rims and the bar's frame are not cut.
    const int bleed = DockedHotbarGrid::kBleed;
    _grid->setGeometry(_spellGridArea.adjusted(-bleed, -bleed, bleed, bleed));
    // The grid and the spells card are siblings that overlap; raised, the grid is painted over the
    // card and gets the presses.
    _grid->raise();
  }
}

DockedHotbarGrid::DockedHotbarGrid(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("docked-hotbar"));
  setAttribute(Qt::WA_TranslucentBackground);
  setMouseTracking(true);
  // The cells' cooldowns sweep and their counts change between the world's frames.
  _repaint = new QTimer(this);
  _repaint->setInterval(kRepaintMs);
  connect(_repaint, &QTimer::timeout, this, [this] {
    if (isVisible()) update();
  });
  _repaint->start();
  _longPress = new QTimer(this);
  _longPress->setSingleShot(true);
  _longPress->setInterval(kLongPressMs);
  connect(_longPress, &QTimer::timeout, this, [this] {
    // The bar is asked for again, as it may have gone since the press. The long press lands where
    // the button went down, even if the pointer has moved since.
    if (HotbarView* b = bar ? bar() : nullptr) b->longPressAt(engine::Vector2(_pressedAt.x(), _pressedAt.y()));
    update();
  });
}

std::vector<ShownControl> DockedHotbarGrid::shownControls() const {
  std::vector<ShownControl> out;
  HotbarView* b = bar ? bar() : nullptr;
  if (b == nullptr) return out;
  // The bar lays its cells out in this widget's coordinates, as its presses come.
  for (const auto& [name, box] : b->namedBoxes())
    out.push_back({name, QRectF(box.left, box.top, box.width(), box.height())});
  return out;
}

void DockedHotbarGrid::paintEvent(QPaintEvent*) {
  HotbarView* b = bar ? bar() : nullptr;
  // Without a bar nothing is drawn, and the card behind shows through the translucent widget.
  if (b == nullptr) return;
  QPainter p(this);
  engine::QPainterCanvas canvas(p);
  b->renderDocked(canvas);
}

void DockedHotbarGrid::mousePressEvent(QMouseEvent* event) {
  HotbarView* b = bar ? bar() : nullptr;
  if (b == nullptr || event->button() != Qt::LeftButton) return;
  _pressedAt = event->position();
  // The bar hears of the press at once, and the timer starts beside it; a pointer that moves does
  // not stop the timer, only a left release does.
  b->pressAt(engine::Vector2(_pressedAt.x(), _pressedAt.y()));
  _longPress->start();
  event->accept();
  update();
}

void DockedHotbarGrid::mouseReleaseEvent(QMouseEvent* event) {
  HotbarView* b = bar ? bar() : nullptr;
  if (b == nullptr || event->button() != Qt::LeftButton) return;
  // Stopped before the bar is told, or a short tap would still turn into a long press when the
  // timer ran out. The release is passed on after a long press as well, so the bar gets both.
  _longPress->stop();
  b->releaseAt(engine::Vector2(event->position().x(), event->position().y()));
  event->accept();
  update();
}

// The text is looked up when the tooltip is due, so it fits the cell under the pointer at that
// moment. Over a spot without text a tooltip still showing is put away, and the event counts as
// handled either way, so the default handling never adds one of its own.
bool DockedHotbarGrid::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    HotbarView* b = bar ? bar() : nullptr;
    const std::string text = b != nullptr ? b->shownTooltipAt(engine::Vector2(help->pos().x(), help->pos().y())) : "";
    if (text.empty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), QString::fromStdString(text), this);
    }
    return true;
  }
  return QWidget::event(event);
}

}  // namespace quill::client
