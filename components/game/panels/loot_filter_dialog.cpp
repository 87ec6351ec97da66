/*
 * Shows a panel for choosing which loot the hero picks up, and turns each change into an intent at
 * once. LootFilterDialogState holds the edited filter and the last one handed over; the dialog
 * only reads it and calls its setters. relayout gives every control a rectangle under a string
 * key, and paintEvent, keyAt and tooltipAt all work from that list, so it has to run again after a
 * change of size, scroll or filter. A left press and release on the same key reaches press, which
 * edits the state, saves it and lays out again.
 */
#include "components/game/panels/loot_filter_dialog.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRadialGradient>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "client/ui/theme.h"
#include "client/ui/tooltip_event.h"
#include "components/game/bridge/solo_world.h"
#include "components/game/panels/gear_glyph_painter.h"
#include "components/game/panels/inventory_rules.h"
#include "components/game/panels/market_controls.h"
#include "components/game/panels/panel_paint.h"
#include "sim/progression/weapon_upgrade.h"

namespace quill::client {
namespace {

using namespace panel_paint;

// The element's name as the interface words it, and its colour; the id itself
// and the plain colour for one it does not know.
struct ElementLook {
  const char* id;
  const char* label;
  QColor color;
};
const ElementLook& elementLook(const std::string& element) {
  // The table and the fallback are function statics, built on the first call, so the returned
  // reference stays valid for as long as the program runs and a caller may hold on to it.
  static const ElementLook kLooks[] = {
      {"blood", "Blood", QColor(0xD8, 0x54, 0x5C)}, {"fire", "Fire", QColor(0xF0, 0x7A, 0x3C)},
      {"ice", "Ice", QColor(0x8C, 0xC8, 0xF0)},     {"lightning", "Lightning", QColor(0xE8, 0xD8, 0x6A)},
      {"earth", "Earth", QColor(0x9F, 0xBF, 0x6A)}, {"death", "Death", QColor(0xB0, 0x8C, 0xD8)},
  };
  static const ElementLook kPlain{"", "", QColor(0xC4, 0xB4, 0x9A)};
  for (const ElementLook& look : kLooks) {
    if (element == look.id) return look;
  }
  return kPlain;
}

enum class Glyph { coin, potion, sparkle, book, blocked };

// The switches' small pictures, drawn in the tone given.
void paintGlyph(QPainter& p, const QRectF& r, Glyph glyph, const QColor& tone) {
  p.save();
  // The line grows with the picture but never falls under 1.2: the switch rows pass an 18 wide
  // square, which gives 1.5.
  p.setPen(QPen(tone, std::max(1.2, r.width() / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const QPointF c = r.center();
  // Half the width is the unit for all the offsets below, so a picture keeps its proportions at
  // any size as long as the rectangle is square.
  const double u = r.width() / 2;
  switch (glyph) {
    case Glyph::coin:
      p.drawEllipse(c, u * 0.8, u * 0.8);
      p.drawEllipse(c, u * 0.45, u * 0.45);
      break;
    case Glyph::potion: {
      // The outline runs down one side of the neck, along the base and up the other side, and is
      // left open at the top as the bottle's mouth. With no brush set, nothing closes it.
      QPainterPath flask;
      flask.moveTo(c.x() - u * 0.2, c.y() - u * 0.85);
      flask.lineTo(c.x() - u * 0.2, c.y() - u * 0.3);
      flask.lineTo(c.x() - u * 0.7, c.y() + u * 0.7);
      flask.lineTo(c.x() + u * 0.7, c.y() + u * 0.7);
      flask.lineTo(c.x() + u * 0.2, c.y() - u * 0.3);
      flask.lineTo(c.x() + u * 0.2, c.y() - u * 0.85);
      p.drawPath(flask);
      break;
    }
    case Glyph::sparkle: {
      QPainterPath star;
      // Each curve uses the centre as its control point, which pulls the sides inward and leaves
      // four sharp tips instead of a rounded diamond.
      star.moveTo(c.x(), c.y() - u * 0.9);
      star.quadTo(c, QPointF(c.x() + u * 0.9, c.y()));
      star.quadTo(c, QPointF(c.x(), c.y() + u * 0.9));
      star.quadTo(c, QPointF(c.x() - u * 0.9, c.y()));
      star.quadTo(c, QPointF(c.x(), c.y() - u * 0.9));
      p.drawPath(star);
      break;
    }
    case Glyph::book:
      p.drawRect(QRectF(c.x() - u * 0.8, c.y() - u * 0.6, u * 0.8, u * 1.2));
      p.drawRect(QRectF(c.x(), c.y() - u * 0.6, u * 0.8, u * 1.2));
      break;
    case Glyph::blocked:
      p.drawEllipse(c, u * 0.75, u * 0.75);
      // The stroke ends on the ring: 0.75 times the cosine of 45 degrees is about 0.53.
      p.drawLine(QPointF(c.x() - u * 0.53, c.y() + u * 0.53), QPointF(c.x() + u * 0.53, c.y() - u * 0.53));
      break;
  }
  p.restore();
}

// One switch row. The key is also the control's name in the layout, in press and in toggleValue,
// so all of them have to spell it alike; the title is passed through uiText when drawn.
struct ToggleSpec {
  const char* key;
  const char* title;
  Glyph glyph;
};
constexpr ToggleSpec kPickupRows[] = {
    {"loot-filter-gold", "Gold", Glyph::coin},
    {"loot-filter-consumables", "Consumables", Glyph::potion},
    {"loot-filter-uniques", "Unique items", Glyph::sparkle},
};
constexpr ToggleSpec kRecipeRows[] = {
    {"loot-filter-auto-read-recipes", "Read new recipes on pickup", Glyph::book},
    {"loot-filter-skip-known-recipes", "Skip recipes you know", Glyph::blocked},
};

// Reads the switch that belongs to a key. The last return serves the skip-known row and also any
// key not tested above it, so a new row needs its own test here and its own setter call in press.
bool toggleValue(const sim::LootFilterConfig& f, const QString& key) {
  if (key == QLatin1String("loot-filter-gold")) return f.pickGold;
  if (key == QLatin1String("loot-filter-consumables")) return f.pickConsumables;
  if (key == QLatin1String("loot-filter-uniques")) return f.pickUniques;
  if (key == QLatin1String("loot-filter-auto-read-recipes")) return f.autoReadRecipes;
  return f.skipKnownRecipes;
}

// An empty result makes the painter centre the title alone in the row; any text switches it to the
// two-line form, which needs the taller recipe rows.
std::string toggleSubtitle(const sim::LootFilterConfig& f, const QString& key) {
  if (key == QLatin1String("loot-filter-auto-read-recipes")) return "Learned at once instead of filling your bag";
  if (key == QLatin1String("loot-filter-skip-known-recipes")) return lootFilterSkipKnownLine(f.skipKnownRecipes);
  return {};
}

}  // namespace

std::string lootFilterGroupSummary(std::int64_t minGroup) {
  if (minGroup <= 0) return "Every group is picked up";
  return "Group " + std::to_string(minGroup) + " and higher";
}

std::string lootFilterTierSummary(std::int64_t minMaterialTier) {
  if (minMaterialTier <= 0) return "Every material is picked up";
  return std::string(sim::WeaponUpgrade::materialLabel(minMaterialTier)) + " and better";
}

// Counts over the full list of element names, not over what the filter stores, so the total stays
// the same while chips are switched. With six names and one of them left out it reads "5 / 6
// picked up".
std::string lootFilterWandsSummary(const sim::LootFilterConfig& filter) {
  const auto& names = sim::wandElementNames();
  const auto picked = std::count_if(names.begin(), names.end(),
                                    [&](const std::string& element) { return filter.picksWandElement(element); });
  return std::to_string(picked) + " / " + std::to_string(names.size()) + " picked up";
}

std::string lootFilterSkipKnownLine(bool skipKnown) {
  return skipKnown ? "Known recipes stay on the ground" : "Known recipes still go to your bag";
}

// The value is a minimum, so steps above it are picked up as well. With a value of 2, steps 0 and
// 1 are excluded, 2 is chosen and 3 upward are included; with 0, "Any" is chosen and every other
// step is included.
LadderStepLook ladderStepLook(std::int64_t step, std::int64_t value) {
  if (step == value) return LadderStepLook::chosen;
  return step > value ? LadderStepLook::included : LadderStepLook::excluded;
}

// Both copies start from the same sanitized filter. Members are initialised in the order they are
// declared, so _initial has to stay declared ahead of _edited, which is copied from it.
LootFilterDialogState::LootFilterDialogState(const sim::LootFilterConfig& current, Submit submit)
    : _initial(current.sanitized()), _edited(_initial), _submit(std::move(submit)) {}

void LootFilterDialogState::setMinGroup(std::int64_t group) {
  // Out-of-range input is pulled to the nearest end and not refused: -1 becomes 0, which means any
  // group.
  _edited.minGroup = std::clamp<std::int64_t>(group, 0, sim::LootFilterConfig::kMaxMinGroup);
}

void LootFilterDialogState::setMinMaterialTier(std::int64_t tier) {
  _edited.minMaterialTier = std::clamp<std::int64_t>(tier, 0, sim::LootFilterConfig::kMaxMinMaterialTier);
}

void LootFilterDialogState::setWandElementExcluded(const std::string& element, bool excluded) {
  const auto& names = sim::wandElementNames();
  // A name outside the known elements is dropped, so the filter never gains an entry that no chip
  // could show or take back.
  if (std::find(names.begin(), names.end(), element) == names.end()) return;
  // The filter is asked in terms of picking up while this setter speaks of excluding, hence the
  // negation: excluding "fire" passes false.
  _edited = _edited.withWandElement(element, !excluded);
}

bool LootFilterDialogState::wandElementExcluded(const std::string& element) const {
  return !_edited.picksWandElement(element);
}

// Hands the edited filter to the callback and returns whether it did. With no change or no
// callback it returns false and leaves the edits as they are.
bool LootFilterDialogState::save() {
  if (!changed() || !_submit) return false;
  sim::SetLootFilterIntent intent;
  intent.actorId = kLocalActorId;
  intent.filter = _edited.sanitized();
  _submit(intent);
  // The baseline moves only after the callback has returned, and to the sanitized filter that was
  // sent. The next save is then measured against what was last handed over; if the callback
  // throws, the old baseline stays.
  _initial = intent.filter;
  return true;
}

LootFilterDialog::LootFilterDialog(const sim::LootFilterConfig& current, LootFilterDialogState::Submit submit,
                                   QWidget* parent)
    : QDialog(parent), _state(current, std::move(submit)) {
  setObjectName(QStringLiteral("loot-filter-dialog"));
  setWindowTitle(L10n::render(QStringLiteral("Loot filter")));
  // Drawn inside the view it opens over, as the dimmed backdrop over all of
  // it with the panel on it, so the world stays in sight behind.
  if (parent != nullptr) {
    // QDialog makes itself a separate window by default; this flag turns it into an ordinary
    // child. It comes before setGeometry so that the parent's rect is read in the parent's own
    // coordinates.
    setWindowFlags(Qt::Widget);
    // A dialog fills its background with the theme's window colour before it
    // paints; under the see-through backdrop that fill would hide the world.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setGeometry(parent->rect());
    // A window made smaller while the panel is open lays the panel out again
    // at once, not when it is next opened.
    parent->installEventFilter(this);
  }
  setFocusPolicy(Qt::StrongFocus);
}

// Follows the parent's size. A new size brings a resizeEvent, which does the layout. The result of
// the base class is returned, so the parent still handles its own resize.
bool LootFilterDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QDialog::eventFilter(watched, event);
}

void LootFilterDialog::showEvent(QShowEvent* event) {
  // The parent may have another size than when the dialog was built, so the geometry is taken
  // again before anything is laid out.
  if (parentWidget() != nullptr) setGeometry(parentWidget()->rect());
  QDialog::showEvent(event);
  // As a child widget the dialog is stacked among its siblings, so it has to be lifted above those
  // created later, and it must ask for the keyboard focus itself.
  raise();
  setFocus();
  relayout();
}

void LootFilterDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  relayout();
}

// Looks a control up by key. An unknown key gives an empty rectangle at the origin, which contains
// no point, so keys used in painting must match the ones relayout stores.
QRectF LootFilterDialog::controlRect(const QString& key) const {
  for (const auto& [k, r] : _controls) {
    if (k == key) return r;
  }
  return {};
}

// Rebuilds every rectangle from the widget's size, the scroll position and the edited filter, then
// asks for a repaint. Positions are stored in widget coordinates with the scroll already taken
// off, so painting and hit testing use them as they are.
void LootFilterDialog::relayout() {
  _controls.clear();
  _sections.clear();
  // The shared panel frame: 860 wide within the window's margins, as high as
  // its content, with the header the window's size gives.
  const PanelFrame frame = panelFrame({.screenWidth = static_cast<double>(width()),
                                       .screenHeight = static_cast<double>(height()),
                                       .width = 860,
                                       .height = 520,
                                       .fitContent = true,
                                       .hasSubtitle = true});
  _frame = frame;
  _header = frame.headerHeight;
  const double w = frame.width;
  const bool twoColumns = w >= 640;
  const double pad = twoColumns ? 14 : 10;
  const double gap = twoColumns ? 14 : 10;
  // At the full 860 width each column gets (860 - 28 - 14) / 2 = 409 pixels; under 640 a single
  // column takes everything between the margins.
  const double colW = twoColumns ? (w - 2 * pad - gap) / 2 : w - 2 * pad;
  const double cardHead = 28;
  // Caption, space and step: 18 + 4 + 32 = 54. The ladder lambda places its steps 22 below the
  // top, and the painter goes back up by the same 22 to find the caption, so the three have to
  // agree.
  const double ladderH = 18 + 4 + 32;
  const double gearH = cardHead + 8 + ladderH * 2 + 14 + 10;
  const double chipsPerRow = colW >= 300 ? 3 : 2;
  // Room for six chips: two rows of three, or three rows of two in a column narrower than 300. The
  // count is a double so that the division is not cut to a whole number before the ceiling.
  const double chipRows = std::ceil(6 / chipsPerRow);
  const double wandH = cardHead + 8 + chipRows * 32 + (chipRows - 1) * 8 + 10;
  // The 3 and the 2 are the lengths of kPickupRows and kRecipeRows, and 44 and 50 are the row
  // steps used when the rows are placed further down. A row added to either table needs its count
  // raised here, or it runs out of its box.
  const double pickupH = cardHead + 4 + 3 * 44 + 6;
  const double recipeH = cardHead + 4 + 2 * 50 + 6;
  const double footerH = 52;
  const double bodyH =
      twoColumns ? std::max(gearH + gap + wandH, pickupH + gap + recipeH) : gearH + wandH + pickupH + recipeH + 3 * gap;
  // As high as its content, within the view; what does not fit scrolls.
  const double h = std::min(frame.maxHeight, _header + 2 * pad + bodyH + footerH);
  _panel = QRectF((width() - w) / 2, (height() - h) / 2, w, h);
  // The strip between header and footer, and the only part that scrolls. Its height is held at
  // zero or more for a window too low to fit both.
  _body = QRectF(_panel.left(), _panel.top() + _header, w, std::max(0.0, h - _header - footerH));
  // What the content, its margins included, has over the visible strip. Content of 322 with
  // margins of 14 in a strip 300 high leaves 350 - 300 = 50 to scroll.
  _maxScroll = std::max(0.0, 2 * pad + bodyH - _body.height());
  // The old position can lie past the new end once the window has grown: 80 becomes 50 when only
  // 50 is left. It has to be settled before any card is placed from it.
  _scroll = std::clamp(_scroll, 0.0, _maxScroll);
  _controls.emplace_back(QStringLiteral("loot-filter-close"),
                         frame.twoLineHeader
                             ? QRectF(_panel.right() - frame.headerInset - 36, _panel.top() + 4, 36, 36)
                             : QRectF(_panel.right() - frame.headerInset - 32, _panel.top() + (_header - 32) / 2, 32,
                                      32));
  const double left = _panel.left() + pad;
  const double top = _body.top() + pad - _scroll;
  const QRectF gear(left, top, colW, gearH);
  const QRectF wand(left, gear.bottom() + gap, colW, wandH);
  const double rightX = twoColumns ? left + colW + gap : left;
  // In one column this card goes under the wand card; in two it starts level with the gear card at
  // the top.
  const QRectF pickup(rightX, twoColumns ? top : wand.bottom() + gap, colW, pickupH);
  const QRectF recipe(rightX, pickup.bottom() + gap, colW, recipeH);
  const sim::LootFilterConfig& f = _state.edited();
  // The order matters to paintEvent, which picks each section's picture by its index. The wand
  // count is worded here and stored, so it is only as fresh as the last layout.
  _sections = {{gear, "Gear quality", ""},
               {wand, "Wands by element", lootFilterWandsSummary(f)},
               {pickup, "Item types", ""},
               {recipe, "Forge recipes", ""}};

  // The ladders: "Any" three units wide, every other step two, 3 pixels apart.
  const auto ladder = [&](const QString& prefix, double y, int steps) {
    // With five steps there are 3 + 2 * 4 = 11 units. A column of 409 leaves 409 - 24 - 12 = 373
    // pixels for them, so "Any" gets about 102 and each other step about 68, and the gaps fill the
    // rest exactly.
    const double units = 3 + 2.0 * (steps - 1);
    const double inner = colW - 24 - 3.0 * (steps - 1);
    double x = gear.left() + 12;
    for (int i = 0; i < steps; ++i) {
      const double sw = inner * (i == 0 ? 3 : 2) / units;
      // The step's number ends the key; press and tooltipAt read it back from there.
      _controls.emplace_back(prefix + QString::number(i), QRectF(x, y + 22, sw, 32));
      x += sw + 3;
    }
  };
  ladder(QStringLiteral("loot-filter-group-"), gear.top() + cardHead + 8,
         static_cast<int>(sim::LootFilterConfig::kMaxMinGroup) + 1);
  ladder(QStringLiteral("loot-filter-tier-"), gear.top() + cardHead + 8 + ladderH + 14,
         static_cast<int>(sim::LootFilterConfig::kMaxMinMaterialTier) + 1);
  const auto& elements = sim::wandElementNames();
  const double chipW = (colW - 24 - (chipsPerRow - 1) * 8) / chipsPerRow;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // Chips fill row by row. With three to a row, index 4 lands in row 1, column 1; the row step
    // of 40 is the chip's 32 plus a gap of 8.
    const double row = std::floor(static_cast<double>(i) / chipsPerRow);
    const double col = static_cast<double>(i) - row * chipsPerRow;
    _controls.emplace_back(
        QStringLiteral("loot-filter-wand-") + QString::fromStdString(elements[i]),
        QRectF(wand.left() + 12 + col * (chipW + 8), wand.top() + cardHead + 8 + row * 40, chipW, 32));
  }
  for (std::size_t i = 0; i < std::size(kPickupRows); ++i) {
    _controls.emplace_back(
        QString::fromLatin1(kPickupRows[i].key),
        QRectF(pickup.left() + 8, pickup.top() + cardHead + 4 + static_cast<double>(i) * 44, colW - 16, 42));
  }
  for (std::size_t i = 0; i < std::size(kRecipeRows); ++i) {
    _controls.emplace_back(
        QString::fromLatin1(kRecipeRows[i].key),
        QRectF(recipe.left() + 8, recipe.top() + cardHead + 4 + static_cast<double>(i) * 50, colW - 16, 48));
  }
  const double footerTop = _panel.bottom() - footerH;
  _controls.emplace_back(QStringLiteral("loot-filter-reset"), QRectF(_panel.left() + pad, footerTop + 10, 110, 32));
  _controls.emplace_back(QStringLiteral("loot-filter-done"),
                         QRectF(_panel.right() - pad - 120, footerTop + 10, 120, 32));
  update();
}

namespace {

// The header's and the footer's controls stay put; the rest scroll in the body.
bool scrollsWithBody(const QString& key) {
  // A control added to the header or footer has to be named here as well. Otherwise keyAt takes it
  // for body content and ignores it, because it lies outside the body strip.
  return key != QLatin1String("loot-filter-close") && key != QLatin1String("loot-filter-reset") &&
         key != QLatin1String("loot-filter-done");
}

}  // namespace

void LootFilterDialog::scrollBy(double dy) {
  const double next = std::clamp(_scroll + dy, 0.0, _maxScroll);
  // At either end, or when everything fits, nothing moves and the layout is spared.
  if (next == _scroll) return;
  _scroll = next;
  relayout();
}

void LootFilterDialog::wheelEvent(QWheelEvent* event) {
  // One ordinary wheel notch is 120 units and moves 48 pixels; a finer device sending 30 moves 12.
  // Turning the wheel away gives a positive delta and has to lower the scroll position, hence the
  // minus sign.
  scrollBy(-event->angleDelta().y() / 120.0 * 48);
  // Taken even when the panel cannot scroll further, so the wheel does not go on to the view
  // behind.
  event->accept();
}

bool LootFilterDialog::event(QEvent* event) {
  // Tooltip events are offered to the helper first. Whatever it does not answer must go on to
  // QDialog::event, which hands out the mouse, wheel and paint events this class relies on.
  if (answerTooltipEvent(this, event, [this](QPointF point) { return tooltipAt(point); })) return true;
  return QDialog::event(event);
}

QString LootFilterDialog::tooltipAt(QPointF point) const {
  const std::optional<QString> key = keyAt(point);
  if (!key) return {};
  const QString tier = QStringLiteral("loot-filter-tier-");
  if (key->startsWith(tier)) {
    // Each numbered material step is named by its metal.
    const std::int64_t step = key->mid(tier.size()).toLongLong();
    // Step 0 is "Any" and has no metal to name, so it shows no tooltip. Text that is not a number
    // also reads as 0 and ends here.
    if (step < 1) return {};
    return L10n::tr(QString::fromStdString(std::string(sim::WeaponUpgrade::materialLabel(step))));
  }
  if (*key == QLatin1String("loot-filter-reset")) return L10n::tr(QStringLiteral("Pick up everything again"));
  if (*key == QLatin1String("loot-filter-close")) return L10n::tr(QStringLiteral("Close"));
  return {};
}

// Names what lies under a point: a control's key, "backdrop" outside the panel, or nothing for the
// panel's own empty areas. The last two differ on purpose in effect, since press closes the dialog
// for "backdrop" while a click between controls does nothing.
std::optional<QString> LootFilterDialog::keyAt(QPointF point) const {
  for (const auto& [key, r] : _controls) {
    // A control scrolled out of the body cannot be pressed through the header or footer.
    if (scrollsWithBody(key) && !_body.contains(point)) continue;
    if (r.contains(point)) return key;
  }
  if (!_panel.contains(point)) return QStringLiteral("backdrop");
  return std::nullopt;
}

// Carries out the action behind a key and returns whether it did anything. Closing returns early;
// the other successful branches edit the state and share the save and layout at the end.
bool LootFilterDialog::press(const QString& key) {
  // A copy of the filter as it was before the press, so the tests below compare with the old
  // values even after a setter has run.
  const sim::LootFilterConfig f = _state.edited();
  const QString group = QStringLiteral("loot-filter-group-");
  const QString tier = QStringLiteral("loot-filter-tier-");
  const QString wand = QStringLiteral("loot-filter-wand-");
  if (key == QLatin1String("loot-filter-done") || key == QLatin1String("loot-filter-close") ||
      key == QLatin1String("backdrop")) {
    GameSfx::ui("ui/click");
    // Nothing is sent on closing, whichever way it is closed here, because each change was already
    // submitted when it was made.
    accept();
    return true;
  }
  if (key == QLatin1String("loot-filter-reset")) {
    if (!_state.canReset()) return false;
    GameSfx::ui("ui/click");
    _state.reset();
  } else if (key.startsWith(group) || key.startsWith(tier)) {
    const bool isGroup = key.startsWith(group);
    const std::int64_t step = key.mid(isGroup ? group.size() : tier.size()).toLongLong();
    // The chosen step does not react.
    if (step == (isGroup ? f.minGroup : f.minMaterialTier)) return false;
    GameSfx::ui("ui/click");
    if (isGroup) {
      _state.setMinGroup(step);
    } else {
      _state.setMinMaterialTier(step);
    }
  } else if (key.startsWith(wand)) {
    const std::string element = key.mid(wand.size()).toStdString();
    // The new state, not the current one: a chip that is excluded now becomes picked. For an
    // excluded "fire" this is true, the switch-on sound plays and the element is set to not
    // excluded.
    const bool picked = _state.wandElementExcluded(element);
    GameSfx::ui(picked ? "ui/toggle_on" : "ui/toggle_off");
    _state.setWandElementExcluded(element, !picked);
  } else {
    const bool on = !toggleValue(f, key);
    GameSfx::ui(on ? "ui/toggle_on" : "ui/toggle_off");
    if (key == QLatin1String("loot-filter-gold")) _state.setPickGold(on);
    if (key == QLatin1String("loot-filter-consumables")) _state.setPickConsumables(on);
    if (key == QLatin1String("loot-filter-uniques")) _state.setPickUniques(on);
    if (key == QLatin1String("loot-filter-auto-read-recipes")) _state.setAutoReadRecipes(on);
    if (key == QLatin1String("loot-filter-skip-known-recipes")) _state.setSkipKnownRecipes(on);
  }
  // Every change is the hero's filter at once: nothing waits for a save.
  (void)_state.save();
  // Needed even though no control moves, because the wand section's count is worded during layout.
  // It also schedules the repaint.
  relayout();
  return true;
}

void LootFilterDialog::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) _pressed = keyAt(event->position());
}

// A control acts on release, and only if the press began on the same one, so sliding off it before
// letting go cancels the click.
void LootFilterDialog::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const std::optional<QString> released = keyAt(event->position());
  // The stored key is cleared before press runs and whatever the outcome, so an old press cannot
  // pair with a later release. A press that began on an empty area holds no key and matches no
  // control.
  const std::optional<QString> pressed = std::exchange(_pressed, std::nullopt);
  if (released && pressed == released) (void)press(*released);
}

void LootFilterDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.fillRect(rect(), kBackdrop);
  frameBox(p, _panel, kSurface, withAlpha(kGold, 0.45), 10, 1.5);
  p.save();
  QPainterPath clip;
  // The strip is a plain rectangle; the rounded clip keeps its upper corners inside the panel's.
  // It is undone right after, so the rest of the header is drawn without it.
  clip.addRoundedRect(_panel, 10, 10);
  p.setClipPath(clip);
  p.fillRect(QRectF(_panel.left(), _panel.top(), _panel.width(), _header), kHeaderStrip);
  p.fillRect(QRectF(_panel.left(), _panel.top() + _header - 1, _panel.width(), 1), withAlpha(kGold, 0.35));
  p.restore();
  const QRectF close = controlRect(QStringLiteral("loot-filter-close"));
  // The shield and the title, and the subtitle beside them or, on a narrow
  // upright window, on up to two lines of its own below.
  const double inset = _frame.headerInset;
  const double icon = _frame.iconSize;
  // The room for shield and title, ending 8 pixels before the close button. It is held at zero or
  // more in a very narrow window.
  const QRectF line(_panel.left() + inset, _panel.top() + (_frame.twoLineHeader ? 4 : 0),
                    std::max(0.0, close.left() - 8 - _panel.left() - inset), _frame.twoLineHeader ? 36 : _header);
  paintGearGlyph(p, QRectF(line.left(), line.center().y() - icon / 2, icon, icon), GearGlyphKind::shield, kGold);
  const QString title = uiText("Loot filter");
  const QString subtitle = uiText("Choose what you pick up. Filtered loot stays on the ground.");
  const double titleLeft = line.left() + icon + (_frame.twoLineHeader ? 8 : 10);
  if (_frame.twoLineHeader) {
    drawLine(p, QRectF(titleLeft, line.top(), std::max(0.0, line.right() - titleLeft), line.height()), title,
             _frame.titlePoints, kText, Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
    p.setFont(theme::interfaceFont(11));
    p.setPen(kCardTitle);
    p.drawText(QRectF(_panel.left() + inset, line.bottom(), _panel.width() - 2 * inset, _header - line.bottom() +
                                                                                          _panel.top() - 4),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, subtitle);
  } else {
    const double free = std::max(0.0, line.right() - titleLeft);
    // The title takes its measured width plus 4, but at most half of the free room, so a long
    // translation still leaves space for the subtitle. With 600 free and a title of 90 it gets 94,
    // and the subtitle 600 - 94 - 8 = 498.
    const double titleW = std::min(
        QFontMetricsF(theme::interfaceFont(_frame.titlePoints, QFont::DemiBold)).horizontalAdvance(title) + 4,
        free * 0.5);
    drawLine(p, QRectF(titleLeft, line.top(), titleW, line.height()), title, _frame.titlePoints, kText,
             Qt::AlignLeft | Qt::AlignVCenter, QFont::DemiBold);
    drawLine(p, QRectF(titleLeft + titleW + 8, line.top(), std::max(0.0, free - titleW - 8), line.height()), subtitle,
             10, kCardTitle);
  }
  frameBox(p, close, withAlpha(kButtonDark, 0.8), kCellBorder, 5);
  p.setFont(theme::iconFont(18));
  p.setPen(kLight);
  p.drawText(close, Qt::AlignCenter, QString(QChar(theme::icon::close)));

  const sim::LootFilterConfig& f = _state.edited();
  // The sections scroll under the header and over the footer.
  p.save();
  // Cards, controls and scroll thumb are all drawn under this clip. The matching restore has to
  // come before the footer, which lies outside the strip and would not appear.
  p.setClipRect(_body);
  // Each section's picture: the gear's shield, a magic wand, a backpack and a book.
  const char16_t sectionGlyphs[] = {0, 0xE663, 0xF19C, 0xEA19};
  for (std::size_t i = 0; i < _sections.size(); ++i) {
    const Section& s = _sections[i];
    frameBox(p, s.box, withAlpha(kCellFill, 0.6), withAlpha(kCellBorder, 0.7), 6);
    const QRectF icon(s.box.left() + 10, s.box.top() + 6, 16, 16);
    // The first section has no font glyph, its 0 being a placeholder, and is painted as the
    // shield. A section beyond the table gets the shield too, so the index never runs past the
    // end.
    if (i == 0 || i >= std::size(sectionGlyphs)) {
      paintGearGlyph(p, icon, GearGlyphKind::shield, kGold);
    } else {
      p.setFont(theme::iconFont(16));
      p.setPen(kGold);
      p.drawText(icon, Qt::AlignCenter, QString(QChar(sectionGlyphs[i])));
    }
    drawLine(p, QRectF(s.box.left() + 32, s.box.top(), s.box.width() * 0.55, 28), uiText(s.title).toUpper(), 12,
             kCardTitle);
    if (!s.trailing.empty()) {
      drawLine(p, QRectF(s.box.left() + s.box.width() * 0.55, s.box.top(), s.box.width() * 0.45 - 10, 28),
               uiText(s.trailing), 11, kLight, Qt::AlignRight | Qt::AlignVCenter);
    }
  }

  // Ladders: caption and summary above their steps.
  const auto ladder = [&](const QString& prefix, const std::string& title, const std::string& summary,
                          std::int64_t value, int steps, bool materials) {
    // The caption has no rectangle of its own; it is spanned from the first step to the last, 22
    // above them. The prefix and the number of steps must therefore be those used in relayout.
    const QRectF first = controlRect(prefix + QStringLiteral("0"));
    const QRectF last = controlRect(prefix + QString::number(steps - 1));
    const QRectF caption(first.left(), first.top() - 22, last.right() - first.left(), 18);
    drawLine(p, QRectF(caption.left(), caption.top(), caption.width() * 0.4, caption.height()), uiText(title), 12,
             kText);
    drawLine(p, QRectF(caption.left() + caption.width() * 0.4, caption.top(), caption.width() * 0.6, caption.height()),
             uiText(summary), 11, kGold, Qt::AlignRight | Qt::AlignVCenter);
    for (int i = 0; i < steps; ++i) {
      const QRectF r = controlRect(prefix + QString::number(i));
      const LadderStepLook look = ladderStepLook(i, value);
      const QString label = i == 0 ? uiText("Any") : QString::number(i);
      if (look == LadderStepLook::chosen) {
        frameBox(p, r, withAlpha(kGold, 0.22), kGold, 4, 1.5);
      } else if (look == LadderStepLook::included) {
        frameBox(p, r, withAlpha(kGold, 0.07), withAlpha(kCardTitle, 0.55), 4);
      } else {
        frameBox(p, r, kCellFill, withAlpha(kCellBorder, 0.5), 4);
      }
      const QColor tone = look == LadderStepLook::chosen ? kGold : (look == LadderStepLook::included ? kLight : kMuted);
      drawLine(p, r.adjusted(2, 0, -2, 0), label, 12, tone, Qt::AlignCenter,
               look == LadderStepLook::chosen ? QFont::DemiBold : QFont::Normal, 7);
      // Steps below the minimum are struck through over their middle half, so the state does not
      // rest on colour alone.
      if (look == LadderStepLook::excluded) {
        p.setPen(QPen(kMuted, 1));
        p.drawLine(QPointF(r.left() + r.width() * 0.25, r.center().y()),
                   QPointF(r.right() - r.width() * 0.25, r.center().y()));
      }
      (void)materials;
    }
  };
  ladder(QStringLiteral("loot-filter-group-"), "Item group", lootFilterGroupSummary(f.minGroup), f.minGroup,
         static_cast<int>(sim::LootFilterConfig::kMaxMinGroup) + 1, false);
  ladder(QStringLiteral("loot-filter-tier-"), "Weapon material", lootFilterTierSummary(f.minMaterialTier),
         f.minMaterialTier, static_cast<int>(sim::LootFilterConfig::kMaxMinMaterialTier) + 1, true);

  // Wand chips: a dot and the name in the element's colour while picked up.
  for (const std::string& element : sim::wandElementNames()) {
    const QRectF r = controlRect(QStringLiteral("loot-filter-wand-") + QString::fromStdString(element));
    const ElementLook& look = elementLook(element);
    const bool picked = !_state.wandElementExcluded(element);
    frameBox(p, r, picked ? withAlpha(look.color, 0.16) : kCellFill,
             picked ? withAlpha(look.color, 0.85) : withAlpha(kCellBorder, 0.6), 12);
    const QPointF dot(r.left() + 16, r.center().y());
    if (picked) {
      QRadialGradient glow(dot, 11);
      // The glow fades to the same colour at zero opacity, so it melts into the chip without an
      // edge. It is drawn first, and the solid dot goes over it.
      glow.setColorAt(0, withAlpha(look.color, 0.55));
      glow.setColorAt(1, withAlpha(look.color, 0));
      p.setPen(Qt::NoPen);
      p.setBrush(glow);
      p.drawEllipse(dot, 11, 11);
      p.setBrush(look.color);
      p.setPen(QPen(look.color, 1));
    } else {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(kMuted, 1));
    }
    p.drawEllipse(dot, 5, 5);
    const QRectF name(r.left() + 28, r.top(), r.width() - 34, r.height());
    drawLine(p, name, uiText(look.label), 12, picked ? look.color : kMuted);
    if (!picked) {
      // The strike is as long as the word, measured in the same font size as it is drawn, but
      // never longer than the chip's text area.
      const double textW =
          std::min(name.width(), QFontMetricsF(theme::interfaceFont(12)).horizontalAdvance(uiText(look.label)));
      p.setPen(QPen(kMuted, 1));
      p.drawLine(QPointF(name.left(), name.center().y()), QPointF(name.left() + textW, name.center().y()));
    }
  }

  // Switch rows.
  const auto row = [&](const ToggleSpec& spec) {
    const QString key = QString::fromLatin1(spec.key);
    const QRectF r = controlRect(key);
    const bool on = toggleValue(f, key);
    const QRectF glyphBox(r.left() + 2, r.center().y() - 16, 32, 32);
    frameBox(p, glyphBox, on ? withAlpha(kGold, 0.16) : kCellFill,
             on ? withAlpha(kCardTitle, 0.8) : withAlpha(kCellBorder, 0.4), 6);
    paintGlyph(p, glyphBox.adjusted(7, 7, -7, -7), spec.glyph, on ? kGold : kMuted);
    const std::string second = toggleSubtitle(f, key);
    // What the row has left after the 32 wide picture, a gap of 10 and 52 for the switch: its 40
    // pixel track, 4 to the row's edge and 8 of space before it.
    const QRectF text(glyphBox.right() + 10, r.top(), r.width() - 32 - 10 - 52, r.height());
    if (second.empty()) {
      drawLine(p, text, uiText(spec.title), 13, on ? kText : kLight);
    } else {
      drawLine(p, QRectF(text.left(), r.top() + 4, text.width(), 20), uiText(spec.title), 13, on ? kText : kLight);
      drawLine(p, QRectF(text.left(), r.top() + 24, text.width(), 18), uiText(second), 10, kMuted);
    }
    const QRectF track(r.right() - 44, r.center().y() - 10, 40, 20);
    frameBox(p, track, on ? withAlpha(kCardTitle, 0.8) : kCellFill, on ? kCardTitle : kCellBorder, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(on ? kGold : kMuted);
    // The knob's centre sits 10 from the track's end, which is half the track's height, so it is
    // evenly inset on the right when on and on the left when off.
    p.drawEllipse(QPointF(on ? track.right() - 10 : track.left() + 10, track.center().y()), 7, 7);
  };
  for (const ToggleSpec& spec : kPickupRows) row(spec);
  for (const ToggleSpec& spec : kRecipeRows) row(spec);
  // This test also guards the division by _maxScroll below.
  if (_maxScroll > 0) {
    // A thin thumb at the body's right edge says how much lies beyond.
    const double track = _body.height() - 8;
    // The thumb's share of its track is the visible share of the content. In a strip 400 high with
    // 100 more to scroll the track is 392 and the thumb 392 * 400 / 500, about 314; the minimum of
    // 24 keeps it visible in long content.
    const double thumb = std::max(24.0, track * _body.height() / (_body.height() + _maxScroll));
    const double at = _body.top() + 4 + (track - thumb) * (_scroll / _maxScroll);
    frameBox(p, QRectF(_body.right() - 6, at, 3, thumb), withAlpha(kGold, 0.55), withAlpha(kGold, 0.55), 1.5);
  }
  p.restore();

  // Footer.
  const QRectF reset = controlRect(QStringLiteral("loot-filter-reset"));
  // Ten above the reset button is the footer's top edge, since relayout places the button 10 below
  // it.
  p.fillRect(QRectF(_panel.left() + 1, reset.top() - 10, _panel.width() - 2, 1), withAlpha(kCellBorder, 0.6));
  // The footer's buttons are the Auction House's, in its tones.
  MarketButton{.label = "Reset", .enabled = _state.canReset(), .tone = MarketButtonTone::secondary, .expand = true}
      .paint(p, reset, _pressed == QStringLiteral("loot-filter-reset"));
  MarketButton{.label = "Done", .enabled = true, .tone = MarketButtonTone::primary, .expand = true}.paint(
      p, controlRect(QStringLiteral("loot-filter-done")), _pressed == QStringLiteral("loot-filter-done"));
}

}  // namespace quill::client
