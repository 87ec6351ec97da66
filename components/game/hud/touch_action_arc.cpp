/*
 * Draws and runs the action buttons at the lower right for touch play. configure() computes the
 * layout, and hit testing, painting and the reported controls work from that same layout, so a
 * change in geometry has to reach them together. Touch and real mouse input both end in fingerDown
 * and fingerUp, which remember the control first pressed in _down and compare it with the one
 * under the finger at release. Game state is reached through the callbacks in _ports, which are
 * tested before use because they may be unset. A timer polls the target and swaps the portrait
 * widget laid over the attack button.
 */
#include "components/game/hud/touch_action_arc.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QTouchEvent>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "client/settings/game_ui_settings.h"
#include "components/game/character/consumable_cooldown.h"
#include "components/game/hud/action_bar_state.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/spells/hero_action_keys.h"
#include "engine/qt/qpainter_canvas.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

// The top byte of rgb is masked off, so transparency comes from opacity alone and a constant that
// carries its own alpha gives the same colour.
QColor argb(std::uint32_t rgb, double opacity = 1) {
  QColor c = QColor::fromRgb(rgb & 0xFFFFFF);
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

// Compares squared distances, which avoids a square root: diameter squared over 4 is the radius
// squared. A point exactly on the edge counts as inside.
bool within(QPointF p, engine::Vector2 centre, double diameter) {
  const double dx = p.x() - centre.x;
  const double dy = p.y() - centre.y;
  return dx * dx + dy * dy <= diameter * diameter / 4;
}

QPointF at(engine::Vector2 v) {
  return {v.x, v.y};
}

// The radius is pulled in by half the pen width because the pen straddles the outline. With
// diameter 54 and width 2.2 the radius is 25.9, and the rim's outer edge lands on 27, exactly half
// the diameter.
void circle(QPainter& p, engine::Vector2 centre, double diameter, const QColor& fill, const QColor& border,
            double width) {
  p.setPen(QPen(border, width));
  p.setBrush(fill);
  p.drawEllipse(at(centre), diameter / 2 - width / 2, diameter / 2 - width / 2);
}

// Height is the font's pixel size, held to at least 6 so that a tiny scale still gives a valid
// font. The box is only an area to centre in, 120 wide and twice the text height. The font and pen
// stay set on the painter afterwards.
void centredText(QPainter& p, engine::Vector2 centre, double height, const QString& text, const QColor& colour) {
  QFont font = p.font();
  font.setPixelSize(std::max(6, static_cast<int>(std::lround(height))));
  font.setBold(true);
  p.setFont(font);
  p.setPen(colour);
  const QRectF box(centre.x - 60, centre.y - height, 120, 2 * height);
  p.drawText(box, Qt::AlignCenter, text);
}

// The part of a cooldown still to run, as a wedge from 12 o'clock clockwise.
void cooldownWedge(QPainter& p, engine::Vector2 centre, double diameter, double progress) {
  QPolygonF wedge;
  for (const engine::Vector2 v : cooldownSweepWedge(centre, diameter / 2, progress)) wedge << at(v);
  if (wedge.isEmpty()) return;
  p.setPen(Qt::NoPen);
  p.setBrush(argb(0x0A0806, 0.67));
  p.drawPolygon(wedge);
}

// A slot's own picture, nearest-neighbour and at a whole multiple of its
// pixels, dimmed while it cannot be used; false when it has none yet.
bool drawArt(QPainter& p, const HotbarSlotView& face, engine::Vector2 centre, double inner) {
  // The local art keeps the image alive while it is drawn. Every failure returns before anything
  // is painted, so the caller can draw its fallback on a clean slot.
  const std::optional<HotbarIconArt> art = hotbarIconArt(face);
  const auto* image = art ? dynamic_cast<const engine::QtImage*>(art->image.get()) : nullptr;
  if (image == nullptr) return false;
  const double side = hotbarIconDrawnSide(inner, face.sourcePixels);
  // Opacity and the smoothing hint would otherwise carry over to whatever is painted next, hence
  // the save and restore.
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.setOpacity(face.usable ? 1.0 : 0.35);
  p.drawImage(QRectF(centre.x - side / 2, centre.y - side / 2, side, side), image->image(),
              QRectF(art->source.left, art->source.top, art->source.width(), art->source.height()));
  p.restore();
  return true;
}

}  // namespace

// Turns a slot's state into colours and text without painting. The first matching state wins: a
// spell waiting for its target, then an engaged one, then selected or equipped, then plain. An
// empty slot returns early, which also makes it valid to dereference entryId below.
ArcSlotLook arcSlotLookOf(const HotbarSlotView& face, bool selected, const HotbarTooltipState& fight) {
  ArcSlotLook look;
  if (!face.entryId) {
    look.fillRgb = selected ? 0xD4A84B : 0x1F1814;
    look.fillOpacity = selected ? 0.22 : 0.92;
    look.rimRgb = selected ? 0xD4A84B : 0x6B5340;
    look.rimWidth = selected ? 2.2 : 1.6;
    return look;
  }
  const bool armed = fight.armedSpell && *fight.armedSpell == *face.entryId;
  const std::optional<std::uint32_t> accent =
      armed ? std::optional<std::uint32_t>(0xE85A3A)
            : face.engaged ? std::optional<std::uint32_t>(kEngagedSlotArgb & 0xFFFFFF) : std::nullopt;
  if (accent) {
    look.fillRgb = *accent;
    look.fillOpacity = 0.32;
    look.rimRgb = *accent;
  } else if (selected || face.equipped) {
    look.fillRgb = 0xD4A84B;
    look.fillOpacity = selected ? 0.22 : 0.12;
    look.rimRgb = 0xD4A84B;
  } else {
    look.rimRgb = 0xA8885C;
  }
  look.rimWidth = accent || selected || face.equipped ? 2.2 : 1.6;
  const bool ready = hotbarSlotReady(face, fight);
  look.iconOpacity = ready ? 1.0 : 0.35;
  char seconds[16];
  // A wait takes the corner before mana cost or item count. A spell the hero does not know skips
  // this branch and the mana number too, so its corner stays empty. A wait of 3.26 seconds reads
  // "3.3".
  if (face.cooldownSeconds > 0 && (face.known || !face.spell)) {
    std::snprintf(seconds, sizeof seconds, "%.1f", face.cooldownSeconds);
    look.cornerText = seconds;
    look.cornerRgb = 0xD4A84B;
  } else if (face.spell) {
    if (face.known) {
      look.cornerText = std::to_string(face.manaCost);
      look.cornerRgb = ready ? 0x7EB6FF : 0x8A7A66;
    }
  } else if (face.owned > 1) {
    // A single item shows no number; the count starts at 2.
    look.cornerText = std::to_string(face.owned);
    look.cornerRgb = 0xEDE3D0;
    look.cornerHeight = 0.2;
  }
  return look;
}

// The loot callbacks capture this and look at _ports only when they run. The timers and the
// animation are children of the widget, so Qt deletes them with it.
TouchActionArc::TouchActionArc(Ports ports, QWidget* parent)
    : QWidget(parent),
      _ports(std::move(ports)),
      _lootHold(
          [this] {
            if (_ports.pickup) _ports.pickup();
          },
          [this] {
            if (_ports.openLootFilter) _ports.openLootFilter();
            update();
          }) {
  setObjectName(QStringLiteral("touch-action-arc"));
  setAttribute(Qt::WA_AcceptTouchEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  _longPress = new QTimer(this);
  _longPress->setSingleShot(true);
  _longPress->setInterval(kLongPressMs);
  connect(_longPress, &QTimer::timeout, this, [this] { longPress(); });
  _lootClock = new QTimer(this);
  _lootClock->setInterval(50);
  connect(_lootClock, &QTimer::timeout, this, [this] {
    // The step in seconds must match the 50 ms interval set above, or the hold would be timed
    // wrongly. The clock goes on after the finger lifts until the hold reports quiet, and
    // fingerDown starts it again.
    _lootHold.update(0.05);
    if (!_lootHold.pressed() && !_lootHold.quiet()) _lootClock->stop();
  });
  _targetRefresh = new QTimer(this);
  _targetRefresh->setInterval(kTargetRefreshMs);
  connect(_targetRefresh, &QTimer::timeout, this, [this] { refreshTarget(); });
  _targetRefresh->start();
  _pressAnimation = new QVariantAnimation(this);
  _pressAnimation->setDuration(kPressShrinkMs);
  // Each animation step resizes the portrait along with the painted button; without that the two
  // would drift apart during a press.
  connect(_pressAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _attackScale = value.toDouble();
    placeTargetPortrait();
    update();
  });
  // The layout has to exist before the first target is read, because refreshTarget sizes a new
  // portrait from attackSize.
  configure(false, 1, 2);
  refreshTarget();
}

// Polled every kTargetRefreshMs. An unchanged snapshot returns at once, without a repaint. When
// only something outside the spec differs, such as health, the portrait widget is kept and just
// the ring is redrawn.
void TouchActionArc::refreshTarget() {
  std::optional<TargetPortraitSnapshot> now = _ports.target ? _ports.target() : std::nullopt;
  if (now == _target) return;
  // Must be worked out before now is moved into _target, since it compares the old spec with the
  // new one. Losing the target also makes it false, so the old portrait goes and none replaces it.
  const bool sameSpec = now && _target && now->spec == _target->spec;
  _target = std::move(now);
  if (!sameSpec) {
    // Another target starts its own picture; the same one keeps running.
    delete _targetPortrait;
    _targetPortrait = nullptr;
    if (_target && _ports.makePortrait) {
      _targetPortrait =
          _ports.makePortrait(_target->spec, std::max(1, static_cast<int>(0.74 * _layout.attackSize)), this);
    }
    if (_targetPortrait != nullptr) {
      // The portrait lies over the attack button, so mouse events have to pass through it to this
      // widget.
      _targetPortrait->setAttribute(Qt::WA_TransparentForMouseEvents);
      placeTargetPortrait();
      // A child created after its parent is already visible stays hidden until it is shown
      // explicitly.
      _targetPortrait->show();
    }
  }
  update();
}

// Does nothing when the state is unchanged. fingerUp calls this with false on every release,
// whichever control was pressed, so without the check a release elsewhere would restart the
// animation.
void TouchActionArc::pressAttack(bool pressed) {
  if (pressed == _attackPressed) return;
  _attackPressed = pressed;
  // From wherever the last change had got to, so a quick tap never jumps.
  _pressAnimation->stop();
  _pressAnimation->setStartValue(_attackScale);
  _pressAnimation->setEndValue(pressed ? kPressedScale : 1.0);
  _pressAnimation->start();
}

void TouchActionArc::placeTargetPortrait() {
  if (_targetPortrait == nullptr) return;
  // The portrait spans 0.74 of the button as currently scaled. For an attack size of 78 that is 57
  // pixels at rest and 53 when fully pressed. paintEvent starts its health ring at 0.37 of the
  // size, half of this share, so the two numbers belong together.
  const int side = std::max(1, static_cast<int>(0.74 * _layout.attackSize * _attackScale));
  _targetPortrait->setFixedSize(side, side);
  _targetPortrait->move(static_cast<int>(std::lround(_layout.attackCenter.x - side / 2.0)),
                        static_cast<int>(std::lround(_layout.attackCenter.y - side / 2.0)));
  // Clipped to the button's circle.
  _targetPortrait->setMask(QRegion(0, 0, side, side, QRegion::Ellipse));
}

// Recomputes everything that depends on orientation, scale or spacing. The widget is a square
// rounded up to whole pixels so that no fraction of the cluster is cut off. The chosen page is
// kept.
void TouchActionArc::configure(bool portrait, double scale, int spacing) {
  _portrait = portrait;
  _scale = scale;
  _layout = MobileActionArcLayout::compute(GameUiSettings::hotkeyArcRadiusAt(spacing, scale),
                                           GameUiSettings::hotkeyClusterSizeAt(spacing, scale), scale);
  const int side = static_cast<int>(std::ceil(_layout.clusterSize));
  setFixedSize(side, side);
  placeTargetPortrait();
  update();
}

std::vector<ShownControl> TouchActionArc::shownControls() const {
  // In landscape the slots, potions and page buttons are neither drawn nor hit, so nothing is
  // reported.
  std::vector<ShownControl> out;
  if (!_portrait) return out;
  const auto box = [](engine::Vector2 centre, double size) {
    return QRectF(centre.x - size / 2, centre.y - size / 2, size, size);
  };
  for (const MobileActionArcSlot& slot : _layout.arcSlots) {
    // Slots are numbered from 0 across both pages: index 2 on the second page is 1 * 5 + 2 = 7.
    // hitAt and paintEvent use the same formula.
    out.push_back({"mobile-arc-slot-" + std::to_string(_page * 5 + slot.index), box(slot.centre, slot.size)});
  }
  const ConsumableCooldown* potionWait = _ports.potionCooldown ? _ports.potionCooldown() : nullptr;
  for (const MobilePotionArcSlot& potion : _layout.potionSlots) {
    const std::string kind = potion.kind == sim::PotionCarryKind::health ? "health" : "mana";
    out.push_back({"potion-hotkey-" + kind, box(potion.centre, potion.size)});
    if (potionWait != nullptr && potionWait->running()) {
      out.push_back({"potion-hotkey-cooldown-" + kind, box(potion.centre, potion.size)});
    }
  }
  return out;
}

// Returns the first circle that contains the point, so the order settles any overlap in favour of
// attack, then loot. Those two answer in both orientations, the rest only in portrait. A miss is
// the default Hit, kind none and index -1.
TouchActionArc::Hit TouchActionArc::hitAt(QPointF p) const {
  using K = Hit::Kind;
  if (within(p, _layout.attackCenter, _layout.attackSize)) return {K::attack, -1};
  if (within(p, _layout.pickupCenter, _layout.pickupSize)) return {K::pickup, -1};
  if (!_portrait) return {};
  for (const MobileActionArcSlot& slot : _layout.arcSlots) {
    if (within(p, slot.centre, slot.size)) return {K::slot, _page * 5 + slot.index};
  }
  for (const MobilePotionArcSlot& potion : _layout.potionSlots) {
    if (within(p, potion.centre, potion.size)) return {K::potion, potion.kind == sim::PotionCarryKind::health ? 0 : 1};
  }
  const double gap = 3 * _scale;
  const double b = _layout.pageButtonSize;
  for (int page = 0; page < 2; ++page) {
    // Page 0 sits above pageCenter and page 1 below it, each moved by half a button plus the gap.
    // At scale 1 with 28-pixel buttons that is 14 + 3 = 17. paintEvent and the potion placement in
    // the layout repeat this offset and must stay in step.
    const engine::Vector2 centre(_layout.pageCenter.x, _layout.pageCenter.y + (page == 0 ? -1 : 1) * (b / 2 + gap));
    if (within(p, centre, b)) return {K::page, page};
  }
  return {};
}

bool TouchActionArc::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
      auto* touch = static_cast<QTouchEvent*>(e);
      // An update can carry the press or release of a further finger, so the state of each point
      // is checked rather than the event type. Points that merely moved are ignored.
      for (const QEventPoint& point : touch->points()) {
        if (point.state() == QEventPoint::State::Pressed) fingerDown(point.position());
        if (point.state() == QEventPoint::State::Released) fingerUp(point.position());
      }
      // Qt delivers the later updates and the end of a touch only to a widget that accepted its
      // beginning.
      e->accept();
      return true;
    }
    case QEvent::TouchCancel:
      // A cancelled touch ends a hold but uses nothing.
      fingerUp(QPointF(-1e6, -1e6));
      e->accept();
      return true;
    default:
      return QWidget::event(e);
  }
}

// Qt can synthesize mouse events from touches; letting in only real ones keeps a single touch from
// counting twice.
void TouchActionArc::mousePressEvent(QMouseEvent* e) {
  if (e->source() == Qt::MouseEventNotSynthesized) fingerDown(e->position());
}

void TouchActionArc::mouseReleaseEvent(QMouseEvent* e) {
  if (e->source() == Qt::MouseEventNotSynthesized) fingerUp(e->position());
}

// Attack acts at once on the press. Slots, potions and pages wait for the release, and a slot also
// starts the long-press timer, which fingerUp stops.
void TouchActionArc::fingerDown(QPointF point) {
  _down = hitAt(point);
  _held = false;
  if (_down.kind == Hit::Kind::attack) {
    pressAttack(true);
    if (_ports.attack) _ports.attack();
  }
  if (_down.kind == Hit::Kind::slot) _longPress->start();
  if (_down.kind == Hit::Kind::pickup) {
    _lootHold.onPressDown();
    _lootClock->start();
  }
  update();
}

void TouchActionArc::longPress() {
  // A later press on another control replaces _down without stopping the timer, so the kind is
  // checked again when it fires.
  if (_down.kind != Hit::Kind::slot) return;
  ActionBarState* bar = _ports.bar ? _ports.bar() : nullptr;
  if (bar == nullptr) return;
  const int slot = _down.index;
  const std::optional<std::int64_t> id = bar->slot(slot);
  // Marks the press as used up, so that fingerUp does not also tap the slot. It is set only once a
  // bar is known to exist.
  _held = true;
  // A long press on a spell starts the repeat that fingerUp ends, on an empty slot it selects the
  // slot, and on any other entry it clears the slot.
  if (id && ActionBarState::isSpellId(*id)) {
    if (HotbarAutoCast* cast = _ports.autoCast ? _ports.autoCast() : nullptr) cast->begin(slot);
  } else if (!id) {
    bar->selectSlot(slot);
  } else {
    bar->clearSlot(slot);
  }
  update();
}

void TouchActionArc::fingerUp(QPointF point) {
  _longPress->stop();
  // _down and _held are reset before any of the returns below, so no path leaves a stale press
  // behind for the next finger or for painting.
  const Hit down = std::exchange(_down, Hit{});
  const bool held = std::exchange(_held, false);
  pressAttack(false);
  // The loot button's release is the hold's to judge: a short press pulls,
  // wherever the finger lifted; after a long one it does nothing.
  if (down.kind == Hit::Kind::pickup) {
    _lootHold.onPressUp();
    update();
    return;
  }
  ActionBarState* bar = _ports.bar ? _ports.bar() : nullptr;
  if (down.kind == Hit::Kind::slot) {
    // Lifting the finger ends a hold-to-cast, wherever it went.
    if (HotbarAutoCast* cast = _ports.autoCast ? _ports.autoCast() : nullptr) cast->end(down.index);
  }
  // A tap needs press and release on the same control; sliding off before lifting cancels it. The
  // comparison covers the index too, so moving from one slot to its neighbour does nothing.
  // Without a bar, nothing below runs, page changes included.
  if (held || hitAt(point) != down || bar == nullptr) {
    update();
    return;
  }
  switch (down.kind) {
    case Hit::Kind::slot:
      bar->tapSlot(down.index);
      break;
    case Hit::Kind::potion:
      bar->tapPotionSlot(down.index == 0 ? sim::PotionCarryKind::health : sim::PotionCarryKind::mana);
      break;
    case Hit::Kind::page:
      _page = down.index;
      break;
    default:
      break;
  }
  update();
}

// Asks the ports for their state at every paint instead of caching it, apart from the target,
// which comes from the last refresh. Later drawing covers earlier drawing, so the order below
// matters.
void TouchActionArc::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = _scale;
  ActionBarState* bar = _ports.bar ? _ports.bar() : nullptr;
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  const ConsumableCooldown* potionWait = _ports.potionCooldown ? _ports.potionCooldown() : nullptr;
  const HotbarTooltipState fight = _ports.fight ? _ports.fight() : HotbarTooltipState{};
  if (_portrait) {
    // The guide along which the slots sit.
    p.setPen(QPen(argb(0x6B5340, 0.35), 1.5));
    p.setBrush(Qt::NoBrush);
    const double r = _layout.arcRadius;
    // Qt measures arc angles in sixteenths of a degree, counter-clockwise from 3 o'clock. This one
    // starts at 9 o'clock and runs 90 degrees clockwise to 12, the same quarter that pointOnArc
    // spreads the slots over.
    p.drawArc(QRectF(_layout.attackCenter.x - r, _layout.attackCenter.y - r, 2 * r, 2 * r), 180 * 16, -90 * 16);
    for (const MobileActionArcSlot& arcSlot : _layout.arcSlots) {
      const int slot = _page * 5 + arcSlot.index;
      const std::optional<std::int64_t> id = bar != nullptr ? bar->slot(slot) : std::nullopt;
      const bool selected = bar != nullptr && bar->selectedSlot() == slot;
      const double k = arcSlot.size;
      const bool pressed = _down.kind == Hit::Kind::slot && _down.index == slot;
      HotbarSlotView face =
          id ? hotbarSlotViewOf(*id, hero, _ports.spellClock ? _ports.spellClock() : nullptr) : HotbarSlotView{};
      // These calls adjust the view in place, so they have to come before arcSlotLookOf reads it
      // for the dimming and the corner number.
      blockPotionSlotInTheArena(face, _ports.arenaBlocksPotions && _ports.arenaBlocksPotions());
      coolPotionSlot(face, potionWait);
      coolRuneSlot(face, _ports.runeCooldown ? _ports.runeCooldown() : nullptr);
      const ArcSlotLook look = arcSlotLookOf(face, selected, fight);
      // A finger on a plain slot lights its rim.
      const bool plain = look.rimRgb == 0xA8885C || look.rimRgb == 0x6B5340;
      circle(p, arcSlot.centre, k, argb(look.fillRgb, look.fillOpacity),
             argb(pressed && plain ? 0xD4A84B : look.rimRgb), look.rimWidth);
      if (!id) {
        centredText(p, arcSlot.centre, 0.26 * k, QString::fromStdString(ActionBarState::hotkeyLabel(slot)),
                    argb(0x8A7A66));
        continue;
      }
      const double inner = 0.7 * k;
      // The picture shows clearly only while a tap would act.
      face.usable = look.iconOpacity >= 1;
      // Without a picture, a disc in the entry's own colour with its glyph stands in, dimmed by
      // the same usable flag.
      if (!drawArt(p, face, arcSlot.centre, inner)) {
        p.setPen(Qt::NoPen);
        p.setBrush(argb(face.iconArgb, face.usable ? 0.95 : 0.35));
        p.drawEllipse(at(arcSlot.centre), inner / 2, inner / 2);
        centredText(p, arcSlot.centre, 0.28 * k, QString::fromStdString(face.glyph), argb(0xFFFFFF));
      }
      // Drawn over the picture but before the corner number, so the shade does not cover the
      // digits.
      cooldownWedge(p, arcSlot.centre, k, face.cooldownFraction);
      if (look.cornerText) {
        centredText(p, engine::Vector2(arcSlot.centre.x + 0.25 * k, arcSlot.centre.y + 0.3 * k),
                    look.cornerHeight * k, QString::fromStdString(*look.cornerText), argb(look.cornerRgb));
      }
    }
    for (const MobilePotionArcSlot& potion : _layout.potionSlots) {
      const std::int64_t count = hero != nullptr ? ActionBarState::potionCarriedCount(*hero, potion.kind) : 0;
      const bool health = potion.kind == sim::PotionCarryKind::health;
      circle(p, potion.centre, potion.size, argb(0x1F1814, 0.92), count > 0 ? argb(0xA8885C) : argb(0x5A4632), 1.6);
      const std::optional<std::int64_t> drink =
          hero != nullptr ? effectivePotionClassId(*hero, potion.kind) : std::nullopt;
      // Falls back to a red or blue disc when there is no potion to show or it has no picture. The
      // disc dims when the hero carries none.
      if (!drink || !drawArt(p, hotbarSlotViewOf(*drink, hero), potion.centre, 0.7 * potion.size)) {
        p.setPen(Qt::NoPen);
        p.setBrush(argb(health ? 0xC43C3C : 0x3B6FBF, count > 0 ? 0.9 : 0.35));
        p.drawEllipse(at(potion.centre), potion.size * 0.3, potion.size * 0.3);
      }
      // Both potions share one wait. While it runs, the seconds left take the corner that
      // otherwise holds the count, which appears from 2 upward.
      if (potionWait != nullptr && potionWait->running()) {
        cooldownWedge(p, potion.centre, potion.size, potionWait->progress());
        centredText(p, engine::Vector2(potion.centre.x + 0.25 * potion.size, potion.centre.y + 0.3 * potion.size),
                    0.22 * potion.size, QString::number(potionWait->remaining(), 'f', 1), argb(0xD4A84B));
      } else if (count >= 2) {
        centredText(p, engine::Vector2(potion.centre.x + 0.25 * potion.size, potion.centre.y + 0.3 * potion.size),
                    0.22 * potion.size, QString::number(count), argb(0xEDE3D0));
      }
    }
    const double b = _layout.pageButtonSize;
    for (int page = 0; page < 2; ++page) {
      const engine::Vector2 centre(_layout.pageCenter.x, _layout.pageCenter.y + (page == 0 ? -1 : 1) * (b / 2 + 3 * s));
      const bool on = _page == page;
      circle(p, centre, b, on ? argb(0xD4A84B, 0.92) : argb(0x1F1814, 0.9), on ? argb(0xD4A84B) : argb(0xA8885C),
             on ? 2.0 : 1.4);
      centredText(p, centre, 0.46 * b, QString::number(page + 1), on ? argb(0x16110E) : argb(0xEDE3D0));
    }
  }
  // The loot button: a hand's palm and fingers.
  // Pressed, the button lights up while the hold counts toward the filter.
  const bool lootPressed = _lootHold.pressed();
  circle(p, _layout.pickupCenter, _layout.pickupSize, lootPressed ? argb(0x5A4632, 0.95) : argb(0x2A211B, 0.95),
         lootPressed ? argb(0xD4A84B) : argb(0xA8885C), lootPressed ? 2.6 : 2.0);
  {
    const double h = 0.48 * _layout.pickupSize;
    const engine::Vector2 c = _layout.pickupCenter;
    p.setPen(Qt::NoPen);
    p.setBrush(argb(0xC4B49A));
    p.drawRoundedRect(QRectF(c.x - h * 0.35, c.y - h * 0.05, h * 0.7, h * 0.5), h * 0.15, h * 0.15);
    for (int f = 0; f < 4; ++f) {
      // Each finger reaches 0.1 h into the palm so that no gap shows. The last one ends at 0.33 h
      // right of the centre, just inside the palm's edge at 0.35 h.
      p.drawRoundedRect(QRectF(c.x - h * 0.35 + f * h * 0.18, c.y - h * 0.45, h * 0.14, h * 0.5), h * 0.07, h * 0.07);
    }
  }
  // The attack button: red with a target, dark with a lightning bolt without.
  const bool target = _target.has_value();
  // Only the drawing shrinks under a press. hitAt keeps testing the full attackSize, so a finger
  // near the rim does not fall off the button as it gives.
  const double a = _layout.attackSize * _attackScale;
  QRadialGradient face(at(_layout.attackCenter), a / 2);
  face.setColorAt(0, target ? argb(0xC45C5C, 0.95) : argb(0x342A22));
  face.setColorAt(1, target ? argb(0x8B2E2E) : argb(0x2A211B));
  p.setPen(QPen(target || _attackPressed ? argb(0xD4A84B) : argb(0xA8885C), 2.2));
  p.setBrush(face);
  p.drawEllipse(at(_layout.attackCenter), a / 2 - 1.1, a / 2 - 1.1);
  if (!target) {
    const double h = 0.41 * a;
    const engine::Vector2 c = _layout.attackCenter;
    QPolygonF bolt;
    bolt << QPointF(c.x + h * 0.1, c.y - h / 2) << QPointF(c.x - h * 0.3, c.y + h * 0.05)
         << QPointF(c.x - h * 0.02, c.y + h * 0.05) << QPointF(c.x - h * 0.12, c.y + h / 2)
         << QPointF(c.x + h * 0.3, c.y - h * 0.08) << QPointF(c.x + h * 0.02, c.y - h * 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(argb(0xEDE3D0));
    p.drawPolygon(bolt);
  } else {
    // The target's health as a ring round its portrait, from 12 o'clock
    // clockwise, over a dark track.
    const double stroke = std::clamp(0.075 * a, 3.0, 7.0);
    const double r = 0.37 * a + stroke / 2;
    const QRectF box(_layout.attackCenter.x - r, _layout.attackCenter.y - r, 2 * r, 2 * r);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(argb(0x16110E, 0.85), stroke));
    p.drawEllipse(box);
    const double health = std::clamp(_target->healthFraction, 0.0, 1.0);
    // The bounds are strict: exactly half health is already gold, and exactly a quarter is red.
    const std::uint32_t colour = health > 0.5 ? 0x4CC45A : health > 0.25 ? 0xD4A84B : 0xE0483A;
    QPen ring(argb(colour), stroke);
    // Qt's default square cap would lengthen the arc by half a stroke at both ends and overstate
    // the health.
    ring.setCapStyle(Qt::FlatCap);
    p.setPen(ring);
    // Full health is a whole ring, without a seam at 12 o'clock.
    if (health >= 1) {
      p.drawEllipse(box);
    } else {
      // Starts at 12 o'clock, and the negative span runs clockwise. A health of 0.25 gives 0.25 *
      // 5760 = 1440 sixteenths, which is 90 degrees and ends at 3 o'clock.
      p.drawArc(box, 90 * 16, -static_cast<int>(std::lround(health * 360 * 16)));
    }
  }
}

}  // namespace quill::client
