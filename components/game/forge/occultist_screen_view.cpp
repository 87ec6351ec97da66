#include "components/game/forge/occultist_screen_view.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cctype>

#include "client/core/game_sfx.h"
#include "components/game/forge/forge_view_blocks.h"
#include "components/game/items/item_sprites.h"
#include "components/game/panels/forge_texts.h"
#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/panel_paint.h"
#include "components/game/panels/panel_phrase.h"
#include "imports/item_display.h"
#include "sim/forge/forge_crafting.h"
#include "sim/items/passive_families.h"
#include "sim/map/floor_ids.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::client {

using namespace panel_paint;

namespace {

const QColor kOccultistOrange{0xE8, 0x9A, 0x4A};
const QColor kOccultistSelectedFill{0x3A, 0x2C, 0x18};
const char* kCategoryRule =
    "Offensive rites go on weapons, Defensive rites on armor, helmets, trousers and boots, Utility rites on rings and "
    "necklaces.";

QString occultistQ(const std::string& text) { return QString::fromStdString(text); }

std::int64_t occultistNowMs() { return QDateTime::currentMSecsSinceEpoch(); }

std::vector<QString> wrapped(const QString& text, double width, double px, int maxLines) {
  QFont font;
  font.setPixelSize(static_cast<int>(px));
  const QFontMetricsF metrics(font);
  std::vector<QString> out;
  QString line;
  for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
    const QString next = line.isEmpty() ? word : line + u' ' + word;
    if (!line.isEmpty() && metrics.horizontalAdvance(next) > width) {
      out.push_back(line);
      line = word;
    } else {
      line = next;
    }
  }
  if (!line.isEmpty()) out.push_back(line);
  if (static_cast<int>(out.size()) > maxLines) out.resize(static_cast<std::size_t>(maxLines));
  return out;
}

std::string itemNameOf(const sim::HeadlessInventoryEntry& e) {
  if (e.craft && !e.craft->name.empty()) return e.craft->name;
  return sim::ItemDisplay::nameForId(e.itemClassId, e.enhanceLevel);
}

}  // namespace

OccultistScreenView::OccultistScreenView(ForgeInfuseState::Ports ports, const HighForgeOverlayStateManager& forge,
                                         OccultistOverlayStateManager& occultist, TopOverlayStateManager& manager,
                                         QWidget* parent)
    : QWidget(parent),
      _state(std::make_unique<ForgeInfuseState>(std::move(ports), forge)),
      _occultist(occultist),
      _manager(manager) {
  setObjectName(QStringLiteral("occultist-panel"));
  setFocusPolicy(Qt::StrongFocus);
  QTimer::singleShot(0, this, [this] { setFocus(); });
  _filter = new QLineEdit(this);
  _filter->setObjectName(QStringLiteral("forge-infuse-rite-filter"));
  _filter->setPlaceholderText(uiText("Filter rites by name or effect"));
  _filter->setClearButtonEnabled(true);
  _filter->setToolTip(uiText("Clear filter"));
  // The cross Qt lays in the field is the clear button a player presses; it
  // goes by its own name so it can be found apart from the field.
  for (QToolButton* clear : _filter->findChildren<QToolButton*>()) {
    clear->setObjectName(QStringLiteral("forge-infuse-rite-filter-clear"));
    clear->setToolTip(uiText("Clear filter"));
  }
  _filter->setStyleSheet(QStringLiteral("QLineEdit { background: #181310; color: #EDE3D0; border: 1px solid #6B5340;"
                                        " border-radius: 4px; padding: 2px 6px; font-size: 12px; }"));
  _filter->hide();
  connect(_filter, &QLineEdit::textChanged, this, [this](const QString& text) {
    _state->setFilter(text.toStdString());
    update();
  });
  // The bag, the gold, the codex and the world's answers change between frames.
  _poll.setInterval(120);
  connect(&_poll, &QTimer::timeout, this, [this] {
    update();
    // A fill turning to a new choice moves at frame pace.
    _poll.setInterval(_fills.moving(occultistNowMs()) ? 16 : 120);
  });
  _poll.start();
}

OccultistScreenView::~OccultistScreenView() = default;

QRectF OccultistScreenView::keyRect(const std::string& key) const {
  Frame f;
  const_cast<OccultistScreenView*>(this)->build(f);
  const auto it = f.keys.find(key);
  return it == f.keys.end() ? QRectF() : it->second;
}

void OccultistScreenView::build(Frame& f) {
  QPainter* p = f.p;
  ForgeInfuseState& st = *_state;
  const QRectF area(rect());
  const QSizeF size = QSizeF(980, 680).boundedTo(area.size() - QSizeF(16, 16));
  const QRectF panel(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
                     size.height());
  f.keys["occultist-panel"] = panel;
  const QRectF close(panel.right() - 44, panel.top() + 12, 32, 32);
  f.keys["occultist-close"] = close;
  f.hits.push_back({close, GameSfx::withClick([this] { _manager.close(TopPanel::occultist); })});
  if (p != nullptr) {
    p->fillRect(rect(), kBackdrop);
    frameBox(*p, panel, kSurface, kGold, 10, 2);
    drawLine(*p, QRectF(panel.left() + 60, panel.top() + 8, panel.width() - 120, 28), uiText(_occultist.title()), 21,
             kGold, Qt::AlignCenter, QFont::Bold);
    drawLine(*p, QRectF(panel.left() + 60, panel.top() + 36, panel.width() - 120, 18),
             uiText("Bind a learned rite into a crafted item."), 12, kMuted, Qt::AlignCenter);
    frameBox(*p, close, withAlpha(kButtonDark, 0.8), kCellBorder, 6);
    p->setPen(QPen(kLight, 2));
    p->drawLine(close.center() + QPointF(-7, -7), close.center() + QPointF(7, 7));
    p->drawLine(close.center() + QPointF(-7, 7), close.center() + QPointF(7, -7));
  }
  const QRectF body = panel.adjusted(20, 66, -20, -16);
  const double leftW = (body.width() - 14) * 4 / 10;
  const QRectF left(body.left(), body.top(), leftW, body.height());
  const QRectF right(left.right() + 14, body.top(), body.width() - leftW - 14, body.height());
  const sim::HeadlessInventoryEntry* item = st.item();
  const auto offered = st.offered();
  const auto category = st.category();
  const std::string categoryLabel = category ? std::string(sim::RiteCategories::label(*category)) : std::string();

  // Left: the crafted items, then the footer with the cost and the button.
  if (p != nullptr) {
    drawLine(*p, QRectF(left.left(), left.top(), left.width(), 20), uiText("CRAFTED ITEMS IN YOUR SATCHEL"), 12,
             kCardTitle, Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
  }
  const std::vector<std::int64_t> rows = st.craftedRows();
  double footerH = 52;
  const bool full = item != nullptr && item->craft && st.selectedRite();
  std::optional<sim::ForgeCraftBlock> riteBlock;
  std::optional<sim::ForgeCraftBlock> block;
  double costH = 0;
  if (full) {
    riteBlock = st.riteBlock(*st.selectedRite());
    block = st.block();
    if (!riteBlock) costH = 20 + ForgeCostBlock::height(st.cost(), left.width()) + 6;
    footerH += costH + (block ? 36 : 0);
  }
  const auto result = full || item != nullptr ? st.lastResultLine() : std::nullopt;
  if (result) footerH += 22;
  const QRectF list(left.left(), left.top() + 26, left.width(), left.height() - 26 - footerH - 8);
  f.keys["forge-infuse-item-list"] = list;
  double y = list.top();
  if (rows.empty()) {
    const auto lines = wrapped(uiText("Unique passives only go on crafted items. Forge one in the crucible from forge "
                                      "materials (equipped items must be unequipped first)."),
                               list.width(), 12, 5);
    for (const QString& line : lines) {
      if (p != nullptr) drawLine(*p, QRectF(list.left(), y, list.width(), 17), line, 12, kMuted);
      y += 17;
    }
  }
  if (p != nullptr) {
    p->save();
    p->setClipRect(list);
  }
  y -= _itemScroll;
  for (const std::int64_t row : rows) {
    const auto* heroBag = st.heroBag();
    if (heroBag == nullptr) break;
    const sim::HeadlessInventoryEntry* e = &(*heroBag)[static_cast<std::size_t>(row)];
    const QRectF tile(list.left(), y, list.width(), 52);
    const std::string id = e->itemInstanceId.value_or(std::string());
    f.keys["forge-infuse-item-" + id] = tile;
    const bool selected = st.selectedInstanceId() == id;
    if (tile.intersects(list)) {
      f.hits.push_back({tile.intersected(list), GameSfx::withClick([this, id] {
                          _state->selectItem(id);
                          update();
                        })});
    }
    if (p != nullptr) {
      const std::int64_t art = e->craft && e->craft->look > 0 ? e->craft->look : e->itemClassId;
      ForgeSelectTile::paint(*p, tile,
                             {.selected = selected,
                              .fill = _fills.at("forge-infuse-item-" + id, selected, occultistNowMs()),
                              .iconClassId = art,
                              .marks = ItemIconMarks{.materialTier = std::nullopt, .enhanceLevel = e->enhanceLevel},
                              .iconSize = 40,
                              .title = occultistQ(itemNameOf(*e)),
                              .subtitle = occultistQ(ForgeCraftingUi::infuseItemSubtitle(*e->craft, e->itemClassId)),
                              .subtitleColor = kLight});
    }
    y += 58;
  }
  if (p != nullptr) p->restore();
  // The footer.
  double fy = left.bottom() - footerH;
  f.keys["forge-infuse-footer"] = QRectF(left.left(), fy, left.width(), footerH);
  if (full && !riteBlock) {
    if (p != nullptr) {
      drawLine(*p, QRectF(left.left(), fy, left.width(), 16), uiText("COST"), 10, kMuted,
               Qt::AlignLeft | Qt::AlignVCenter, QFont::Bold);
      ForgeCostBlock::paint(*p, QRectF(left.left(), fy + 20, left.width(), costH - 26), st.cost(), st.heroGold(),
                            [&st](std::int64_t itemClassId) { return st.held(itemClassId); });
    }
    fy += costH;
  }
  if (full && block) {
    const auto lines = wrapped(occultistQ(ForgeCraftingUi::blockMessage(*block)), left.width(), 12, 2);
    f.keys["forge-infuse-block"] = QRectF(left.left(), fy, left.width(), 34);
    for (std::size_t i = 0; i < lines.size() && p != nullptr; ++i) {
      drawLine(*p, QRectF(left.left(), fy + 17 * static_cast<double>(i), left.width(), 17), lines[i], 12,
               kOccultistOrange);
    }
    fy += 36;
  }
  const QRectF infuse(left.left(), fy, left.width(), 44);
  f.keys["forge-infuse-button"] = infuse;
  const bool enabled = full && !block;
  if (enabled) {
    f.hits.push_back({infuse, GameSfx::withClick([this] {
                        (void)_state->infuse();
                        update();
                      })});
  }
  if (p != nullptr) ForgeActionButton::paint(*p, infuse, uiText("Infuse"), enabled);
  fy += 50;
  if (result) f.keys["forge-infuse-result"] = QRectF(left.left(), fy, left.width(), 20);
  if (result && p != nullptr) {
    drawLine(*p, QRectF(left.left(), fy, left.width(), 20), uiText(*result), 12, kGold);
  }

  // Right: the land tabs and the rites.
  const std::vector<sim::Land>& lands = sim::Lands::all();
  const QRectF bar(right.left(), right.top(), right.width(), ForgeTabStrip::kHeight);
  f.keys["forge-infuse-land-tabs"] = bar;
  const std::vector<QRectF> cells = ForgeTabStrip::cells(bar, lands.size());
  std::vector<QString> captions;
  std::vector<double> fills;
  std::size_t shownLand = 0;
  for (std::size_t i = 0; i < lands.size(); ++i) {
    const sim::Land& land = lands[i];
    const std::string key = "forge-infuse-land-" + land.id;
    f.keys[key] = cells[i];
    const bool on = st.land() == land;
    if (on) shownLand = i;
    QString caption = uiText(land.name);
    if (offered) {
      caption += QStringLiteral(" (") + QString::number(ForgeCraftingUi::ritesOfLand(*offered, land).size()) +
                 QStringLiteral(")");
    }
    captions.push_back(caption);
    fills.push_back(_fills.at(key, on, occultistNowMs()));
    const sim::Land* chosen = &land;
    f.hits.push_back({cells[i], GameSfx::withClick([this, chosen] {
                        _state->selectLand(*chosen);
                        update();
                      })});
  }
  if (p != nullptr) ForgeTabStrip::paint(*p, bar, captions, shownLand, fills);
  const QRectF rites(right.left(), right.top() + ForgeTabStrip::kHeight + 8, right.width(),
                     right.height() - ForgeTabStrip::kHeight - 8);
  if (item == nullptr || !item->craft || !offered) {
    _filter->hide();
    const auto lines = wrapped(uiText("Pick a crafted item. Its first passive turns it into a unique crafted item with "
                                      "the unique stats of its group."),
                               rites.width() - 40, 13, 4);
    double hy = rites.center().y() - 10 * static_cast<double>(lines.size());
    for (const QString& line : lines) {
      if (p != nullptr) drawLine(*p, QRectF(rites.left() + 20, hy, rites.width() - 40, 20), line, 13, kMuted, Qt::AlignCenter);
      hy += 20;
    }
    return;
  }
  if (p != nullptr) {
    p->save();
    p->setClipRect(rites);
  }
  y = rites.top() - _riteScroll;
  const auto text = [&](const QString& t, double px, const QColor& c, int weight = QFont::Normal,
                        const std::string& key = {}) {
    const auto lines = wrapped(t, rites.width(), px, 4);
    if (!key.empty()) f.keys[key] = QRectF(rites.left(), y, rites.width(), (px + 5) * static_cast<double>(lines.size()));
    for (const QString& line : lines) {
      if (p != nullptr) drawLine(*p, QRectF(rites.left(), y, rites.width(), px + 5), line, px, c, Qt::AlignLeft | Qt::AlignVCenter, weight);
      y += px + 5;
    }
  };
  text(occultistQ(itemNameOf(*item)).toUpper(), 13, kGold, QFont::Bold);
  if (item->craft->passives.empty()) {
    text(uiText("No rites yet."), 12, kMuted);
  } else {
    // The rites already bound, each as a rite tile that cannot be chosen.
    for (const std::int64_t rite : item->craft->passives) {
      const QRectF tile(rites.left(), y, rites.width(), ForgeKnownRiteTile::kHeight);
      f.keys["forge-infuse-bound-" + std::to_string(rite)] = tile;
      if (p != nullptr && tile.intersects(rites)) ForgeKnownRiteTile::paint(*p, tile, rite);
      y += ForgeKnownRiteTile::kHeight + 6;
    }
  }
  y += 6;
  text(category ? occultistQ(phrase("LEARNED {category} RITES",
                                    {{"category", occultistQ(phrase(categoryLabel)).toUpper().toStdString()}}))
                : uiText("LEARNED RITES"),
       12, kCardTitle, QFont::Bold, "forge-infuse-rites-heading");
  text(category ? occultistQ(phrase("This item takes {category} rites only.", {{"category", phrase(categoryLabel)}})) +
                      QStringLiteral(" ") + uiText(kCategoryRule)
                : uiText(kCategoryRule),
       11, kMuted, QFont::Normal, "forge-infuse-category-hint");
  const std::vector<std::int64_t> ofLand = ForgeCraftingUi::ritesOfLand(*offered, st.land());
  if (!ofLand.empty()) {
    const QRectF field(rites.left(), y + 2, std::min(320.0, rites.width()), 26);
    f.keys["forge-infuse-rite-filter"] = field;
    _filter->setGeometry(field.toRect());
    _filter->setVisible(rites.contains(field));
    y += 34;
    if (st.shownRites().empty()) {
      const std::string trimmedFilter = [&] {
        std::string t = st.filter();
        const auto a = t.find_first_not_of(' ');
        const auto b = t.find_last_not_of(' ');
        return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
      }();
      text(occultistQ(phrase("No learned rite matches \"{filter}\".", {{"filter", trimmedFilter}})), 12, kMuted);
    }
  } else {
    _filter->hide();
    const std::string land = phrase(st.land().name);
    text(offered->empty()
             ? occultistQ(
                   phrase("You know no {category} rite yet. Bosses drop \"Rite: ...\" recipes, and Kemet and Niflheim "
                          "boss quests grant up to three each. The rites you know are listed in your character sheet, "
                          "under Rites.",
                          {{"category", categoryLabel.empty() ? std::string() : phrase(categoryLabel)}}))
             : occultistQ(
                   phrase("You know no {land} rite for this item. {land} rites drop from bosses in {land}; try another "
                          "land tab.",
                          {{"land", land}})),
         12, kMuted, QFont::Normal, "forge-infuse-land-empty");
  }
  for (const std::int64_t rite : st.shownRites()) {
    const QRectF tile(rites.left(), y, rites.width(), 50);
    f.keys["forge-rite-" + std::to_string(rite)] = tile;
    const bool selected = st.selectedRite() == rite;
    const std::optional<sim::ForgeCraftBlock> b = st.riteBlock(rite);
    if (tile.intersects(rites)) {
      f.hits.push_back({tile.intersected(rites), GameSfx::withClick([this, rite] {
                          _state->selectRite(rite);
                          update();
                        })});
    }
    if (p != nullptr) {
      // A refused rite is dimmed but still answers a tap, which says why.
      ForgeSelectTile::paint(*p, tile,
                             {.selected = selected,
                              .fill = _fills.at("forge-rite-" + std::to_string(rite), selected, occultistNowMs()),
                              .dimmed = b.has_value(),
                              .iconClassId = rite,
                              .title = occultistQ(ForgeCraftingUi::passiveTitle(rite)),
                              .subtitle = b ? occultistQ(ForgeCraftingUi::blockMessage(*b))
                                            : occultistQ(ForgeCraftingUi::passiveDescription(rite)),
                              .subtitleColor = b ? kOccultistOrange : kLight});
    }
    y += 56;
  }
  const std::vector<std::int64_t> looks = st.looks();
  if (st.selectedRite() && !looks.empty()) {
    text(uiText(item->craft->look <= 0 ? "Unique look (sets the unique stats):"
                                       : "Unique form (sets the unique stats; your chosen look stays):"),
         12, kLight);
    double cx = rites.left();
    for (const std::int64_t look : looks) {
      if (cx + ForgeLookChip::kWidth > rites.right() && cx > rites.left()) {
        cx = rites.left();
        y += ForgeLookChip::kHeight + 6;
      }
      const QRectF chip(cx, y, ForgeLookChip::kWidth, ForgeLookChip::kHeight);
      const std::string key = ForgeLookChip::key(look);
      f.keys[key] = chip;
      const bool selected = st.templateClassId() == look;
      if (chip.intersects(rites)) {
        f.hits.push_back({chip.intersected(rites), GameSfx::withClick([this, look] {
                            _state->selectLook(look);
                            update();
                          })});
      }
      if (p != nullptr)
        ForgeLookChip::paint(*p, chip, look, selected, false, _fills.at(key, selected, occultistNowMs()));
      cx += ForgeLookChip::kWidth + 6;
    }
    y += ForgeLookChip::kHeight + 6;
  }
  if (p != nullptr) p->restore();
}

void OccultistScreenView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  Frame f;
  f.p = &p;
  build(f);
}

void OccultistScreenView::mousePressEvent(QMouseEvent* event) {
  Frame f;
  build(f);
  for (auto it = f.hits.rbegin(); it != f.hits.rend(); ++it) {
    if (!it->rect.contains(event->position())) continue;
    if (event->button() == Qt::LeftButton && it->tap) it->tap();
    update();
    return;
  }
  // A click on the scrim closes the Occultist, as its close control does.
  if (!f.keys["occultist-panel"].contains(event->position())) _manager.close(TopPanel::occultist);
}

void OccultistScreenView::wheelEvent(QWheelEvent* event) {
  const double delta = -event->angleDelta().y() / 2.0;
  Frame f;
  build(f);
  if (f.keys["forge-infuse-item-list"].contains(event->position())) {
    _itemScroll = std::max(0.0, _itemScroll + delta);
  } else {
    _riteScroll = std::max(0.0, _riteScroll + delta);
  }
  update();
}

std::vector<ShownControl> OccultistScreenView::shownControls() const {
  Frame f;
  const_cast<OccultistScreenView*>(this)->build(f);
  std::vector<ShownControl> out;
  for (const auto& [key, r] : f.keys) out.push_back({key, r});
  return out;
}

}  // namespace quill::client
