// How the hero is drawn: its figure, worn layers, buffs and channels over and
// under it, its body glow and the reticles on the floor under its aim.
#include "components/game/character/character.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "appearance/character_sheets.h"
#include "appearance/layered_character_sheets.h"
#include "components/game/character/held_item_drawing.h"
#include "components/game/character/held_weapon.h"
#include "components/game/creatures/piece_glow.h"
#include "components/game/creatures/authoritative_statuses.h"
#include "components/game/creatures/creature_sprite.h"
#include "components/game/creatures/world_population.h"
#include "components/game/effects/unique_auras.h"
#include "components/game/map/held_item_art.h"
#include "components/game/world/world_root.h"
#include "engine/cache/images.h"
#include "engine/game/quarry.h"
#include "engine/qt/qpainter_canvas.h"

namespace quill::client {

using engine::Vector2;

static_assert(HeroSprite::kAuraSize == PieceGlow::kAuraSize, "the hero's set aura is the worn glow's");

void HeroBuffPainter::paintUnder(engine::Canvas& canvas, const HeroStatuses& s, Vector2 tile) {
  const Vector2 feet = tile + Vector2(kTileSize / 2, kTileSize - 2);
  if (s.lightRadius() > HeroStatuses::kBaseLightRadius && s.lightGlowLevel() > 0) {
    // The great light: a soft pool around the hero, wider than its own light.
    engine::Paint glow;
    glow.isAntiAlias = true;
    const engine::Color light = engine::Color::fromArgb32(s.lightColor());
    for (int ring = 3; ring >= 1; --ring) {
      glow.color = light.withAlpha(0.05 * s.lightGlowLevel());
      canvas.drawCircle(feet, s.lightRadius() * kTileSize * ring / 3, glow);
    }
  }
  if (s.bloodAuraRemainingSeconds() > 0 && s.bloodAuraRadiusTiles() > 0) {
    // The square the aura reaches, flushing at each pulse.
    const double half = (static_cast<double>(s.bloodAuraRadiusTiles()) + 0.5) * kTileSize;
    const Vector2 c = tile + Vector2(kTileSize / 2, kTileSize / 2);
    const engine::Rect square = engine::Rect::fromLTWH(c.x - half, c.y - half, half * 2, half * 2);
    engine::Paint area;
    area.isAntiAlias = false;
    const double flush = std::fmod(s.bloodAuraRemainingSeconds(), 1.0);
    area.color = engine::Color::fromArgb32(kBloodAuraArgb).withAlpha(0.08 + 0.1 * flush);
    canvas.drawRect(square, area);
    area.style = engine::PaintingStyle::stroke;
    area.strokeWidth = 1;
    area.color = engine::Color::fromArgb32(kBloodAuraArgb).withAlpha(0.6);
    canvas.drawRect(square, area);
  }
}

void HeroBuffPainter::paintOver(engine::Canvas& canvas, const HeroStatuses& s, Vector2 tile, double opacity) {
  const Vector2 body = tile + Vector2(kTileSize / 2, 0);
  engine::Paint ring;
  ring.isAntiAlias = true;
  ring.style = engine::PaintingStyle::stroke;
  if (s.magicShieldActive()) {
    ring.strokeWidth = 1.2;
    ring.color = engine::Color::fromArgb32(kMagicShieldArgb).withAlpha(0.7 * std::max(opacity, 0.3));
    canvas.drawCircle(body, 13, ring);
  }
  if (s.denyDeathActive()) {
    ring.strokeWidth = 1 + 2 * s.denyDeathClimateIntensity();
    ring.color = engine::Color::fromArgb32(kDenyDeathArgb).withAlpha(0.5 + 0.4 * s.denyDeathClimateIntensity());
    canvas.drawCircle(body, 15, ring);
  }
  if (s.hasteSpellId()) {
    // Speed lines trail the body.
    engine::Paint lines;
    lines.isAntiAlias = true;
    lines.strokeWidth = 0.8;
    lines.color = engine::Color::fromArgb32(kHasteArgb).withAlpha(0.7 * std::max(opacity, 0.3));
    for (const double y : {-6.0, 0.0, 6.0}) {
      canvas.drawLine(tile + Vector2(-5, y), tile + Vector2(-1, y), lines);
    }
  }
  if (s.shadowStepRemainingSeconds() > 0) {
    engine::Paint wisp;
    wisp.isAntiAlias = true;
    wisp.color = engine::Color::fromArgb32(kShadowStepArgb)
                     .withAlpha(0.5 * s.shadowStepRemainingSeconds() / HeroStatuses::kShadowStepSeconds);
    canvas.drawCircle(tile + Vector2(3, 12), 2.5, wisp);
    canvas.drawCircle(tile + Vector2(13, 10), 2, wisp);
  }
  if (s.perseveranceActive()) {
    engine::Paint plus;
    plus.isAntiAlias = false;
    plus.color = engine::Color::fromArgb32(kPerseveranceArgb);
    canvas.drawRect(engine::Rect::fromLTWH(tile.x + 13, tile.y - 14, 1, 3), plus);
    canvas.drawRect(engine::Rect::fromLTWH(tile.x + 12, tile.y - 13, 3, 1), plus);
  }
}

HeroSprite::HeroSprite(const Character& hero, std::shared_ptr<CharacterSheets> sheets,
                       std::function<const sim::CharacterPieceAppearance*()> look)
    : _hero(hero), _sheets(std::move(sheets)), _look(std::move(look)) {
  if (_sheets) _sheets->load();
  (void)engine::Quarry::images().load(kCorpseImage);
}

void HeroSprite::setSheets(std::shared_ptr<CharacterSheets> sheets) {
  _sheets = std::move(sheets);
  if (_sheets) _sheets->load();
}

void HeroSprite::setAppearance(sim::CharacterPieceAppearance appearance) {
  _appearance = std::move(appearance);
  _loadedArmor = {};
}

void HeroSprite::followLook() {
  if (!_look) return;
  const sim::CharacterPieceAppearance* now = _look();
  if (now == nullptr || (_appearance && *now == *_appearance)) return;
  _appearance = *now;
  _lookChanged = true;
}

void HeroSprite::followArmor() {
  if (!_appearance) return;
  ArmorLayerSet worn = _hero.armorLayers();
  if (worn == _loadedArmor && !_lookChanged) return;
  _lookChanged = false;
  // Stored before the load so a look that cannot be made is not retried
  // every frame; the next change of armour tries again.
  _loadedArmor = std::move(worn);
  // Without armour the chosen look shows as it was made; the ragdoll body
  // appears only to carry worn pieces.
  auto sheets = _loadedArmor.isEmpty() ? CharacterSheets::forAppearance(*_appearance)
                                       : LayeredCharacterSheets::load(*_appearance, _loadedArmor);
  if (sheets) setSheets(std::move(sheets));
}

void HeroSprite::paintChannels(engine::Canvas& canvas) const {
  const Creature& c = _hero.creature();
  const Vector2 body = c.position() + Vector2(kTileSize / 2, -kTileSize / 2);
  if (const SpellChannel& channel = _hero.spellChannel(); channel.running()) {
    if (const Creature* fallen = _hero.channelTargetCreature()) {
      ReviveChannelPainter::paint(canvas, fallen->position(), channel.progress());
    }
  }
  _hero.leechSparkles().paint(canvas, body);
}

double HeroSprite::stageY() const {
  const double feet = _hero.creature().feetY();
  if (_hero.creature().alive()) return feet;
  // A fallen body lies under whoever stands on its row: first of its row.
  const std::int32_t row = ActorStage::rowOfFeet(feet);
  if (row == std::numeric_limits<std::int32_t>::max()) return feet;
  return static_cast<double>(row) * kTileSize + 1e-3;
}

namespace {

engine::Rect reticleTile(Vector2 corner) { return engine::Rect::fromLTWH(corner.x, corner.y, kTileSize, kTileSize); }

std::optional<std::int32_t> reticleRow(double top) {
  if (!std::isfinite(top) || std::abs(top) > 1e9) return std::nullopt;
  return static_cast<std::int32_t>(std::floor(top / kTileSize));
}

engine::Paint reticlePaint(std::uint32_t argb) {
  engine::Paint ring;
  ring.isAntiAlias = false;
  ring.style = engine::PaintingStyle::stroke;
  ring.strokeWidth = 1.5;
  ring.color = engine::Color::fromArgb32(argb);
  return ring;
}

}  // namespace

std::optional<engine::Rect> Character::targetReticleWorldRect() const {
  const Creature* t = target();
  if (t == nullptr) return std::nullopt;
  return reticleTile(t->position());
}

std::optional<std::int32_t> Character::targetReticlePaintRow() const {
  const Creature* t = target();
  const std::optional<engine::Rect> rect = targetReticleWorldRect();
  if (t == nullptr || !rect) return std::nullopt;
  const std::optional<std::int32_t> row = reticleRow(rect->top);
  // Another player's frame follows its drawn figure alone.
  if (!row || t->kind() == CreatureKind::remotePlayer) return row;
  // The tile a creature stands on, or the one it is stepping onto.
  const std::int64_t tileRow = t->tileY();
  if (tileRow < std::numeric_limits<std::int32_t>::min() || tileRow > std::numeric_limits<std::int32_t>::max())
    return row;
  return std::min(*row, static_cast<std::int32_t>(tileRow));
}

std::optional<engine::Rect> Character::followReticleWorldRect() const {
  const Creature* f = followPeer();
  if (f == nullptr) return std::nullopt;
  return reticleTile(f->position());
}

std::vector<FloorReticle> Character::floorReticles() const {
  std::vector<FloorReticle> out;
  const std::optional<engine::Rect> targetRect = targetReticleWorldRect();
  const std::optional<std::int32_t> targetRow = targetReticlePaintRow();
  if (targetRect && targetRow)
    out.push_back(FloorReticle{.rect = *targetRect, .paintRow = *targetRow, .paint = reticlePaint(0xFFFF0000)});
  if (const std::optional<engine::Rect> followRect = followReticleWorldRect()) {
    if (const std::optional<std::int32_t> row = reticleRow(followRect->top))
      out.push_back(FloorReticle{.rect = *followRect, .paintRow = *row, .paint = reticlePaint(kFollowReticleArgb)});
  }
  return out;
}

std::optional<engine::Rect> HeroSprite::bodyRect() const {
  const Creature& c = _hero.creature();
  if (!c.alive()) return std::nullopt;
  return engine::Rect::fromLTWH(c.position().x, c.feetY() - 32, 16, 32);
}

bool HeroSprite::showsCorpse(std::int64_t floorId, std::int64_t hp, bool inActiveMatch) {
  return CreatureSprite::showsPlayerCorpse(floorId, hp, inActiveMatch);
}

void HeroSprite::render(engine::Canvas& canvas) {
  followLook();
  followArmor();
  const Creature& c = _hero.creature();
  const Vector2 p = c.position();
  engine::Paint paint;
  paint.isAntiAlias = false;
  if (!c.alive()) {
    if (!showsCorpse(_hero.shownFloorId(), c.hp(), _hero.inArenaMatch())) return;
    if (auto corpse = engine::Quarry::images().fromCache(kCorpseImage)) {
      canvas.drawImageRect(*corpse, corpse->getBoundingRect(), engine::Rect::fromLTWH(p.x, p.y, kTileSize, kTileSize),
                           paint);
    } else {
      paint.color = engine::Color::fromArgb32(0xFF7A1C1C);
      canvas.drawRect(engine::Rect::fromLTWH(p.x + 2, p.y + 8, 12, 5), paint);
    }
    return;
  }
  // A hop or leap raises the whole figure by its arc's height.
  engine::CanvasSave lifted(canvas);
  if (const double lift = _hero.flight().height(); lift > 0) canvas.translate(0, -lift);
  // A swing lunges the whole figure, weapons and all, toward what it strikes.
  if (const Vector2 lunge = _hero.swingOffset(); lunge.x != 0 || lunge.y != 0) canvas.translate(lunge.x, lunge.y);
  // The second hand's weapon behind the body, the main hand's in front; a
  // body seen from the back covers both.
  const SheetView view = sheetViewFor(c.directionX(), c.directionY());
  const int frame = c.walkFrame(9);
  const bool mirror = view == SheetView::side && c.faceLeft();
  const auto drawHeld = [&](std::int64_t slot) {
    const std::optional<std::int64_t> item = _hero.heldItem(slot);
    if (!item || _sheets == nullptr || !_sheets->ready()) return;
    (void)HeldItemDrawing::paint(canvas, Vector2(p.x, p.y - 16), mirror, frame,
                                 HeldItemLook{.itemClassId = *item,
                                              .unique = _hero.uniqueInSlot(slot),
                                              .enhanceLevel = _hero.root().visibleEnhanceLevel(_hero.enhanceLevel(slot)),
                                              .wandElement = _hero.wandInfusion(slot)},
                                 slot == kSecondHandSlot, _hero.clockSeconds(), _hero.glowPhase());
  };
  const HeroStatuses& st = _hero.statuses();
  // Held weapons vanish with the body in stealth.
  const bool showHeld = c.opacity() >= 1;
  HeroBuffPainter::paintUnder(canvas, st, p);
  if (showHeld) {
    // What the gear and the temper show, under the body, in its 16 x 32 box.
    engine::CanvasSave underlay(canvas);
    canvas.translate(p.x, p.y - kTileSize);
    if (_hero.wearsUniqueArmor()) UniqueArmorAuraEffect::paint(canvas, kTileSize, 2 * kTileSize, _hero.clockSeconds());
    // The temper's flames flicker on the beat of the gear's glow, 5.5 a
    // second, taken from the clock: the glow's own phase wraps at 8 pi,
    // where the flames' slower terms do not come round, so they would jump.
    const Character::AxeRage rage = _hero.axeRage();
    RageAuraEffect::paint(canvas, kTileSize, 2 * kTileSize, rage.maximum,
                          _hero.clockSeconds() * HeldItemDrawing::kGlowPhasePerSecond, rage.current);
  }
  if (showHeld) drawHeld(kSecondHandSlot);
  if (showHeld && view == SheetView::back) drawHeld(kMainHandSlot);
  CreatureLook look;
  look.sheets = _sheets;
  if (_sheets) {
    CreatureSprite::paintCreature(
        canvas, c, look,
        st.stoneSkinActive() ? std::optional<std::uint32_t>(HeroBuffPainter::kStoneSkinTint) : std::nullopt);
  }
  // Each worn piece's temper glows over its own pixels (a look without
  // pieces has the body armour's glow over the whole figure, as a held
  // weapon's is over the weapon), and a fully enhanced set rings it.
  if (showHeld && _sheets != nullptr) {
    PieceGlow::drawWorn(canvas, Vector2(p.x, p.y - kTileSize), *_sheets, pieceFrameFor(frame, 9, _sheets->frameCount()),
                        static_cast<int>(view), mirror, _hero.glowPhase(), _hero.enhanceLevel(kBodyArmourSlot),
                        _hero.fullSetEnhanceLevel(),
                        [this](std::int64_t level) { return _hero.root().visibleEnhanceLevel(level); });
  }
  if (showHeld && view != SheetView::back) drawHeld(kMainHandSlot);
  HeroBuffPainter::paintOver(canvas, st, p, c.opacity());
  paintChannels(canvas);
  CreatureSprite::paintSplashes(canvas, c);
  if (_sheets == nullptr || !_sheets->ready()) {
    // Until the sheets are decoded the hero shows as a plain marker.
    paint.isAntiAlias = true;
    paint.color = engine::Color::fromArgb32(0xFF1B1410);
    canvas.drawCircle(p + Vector2(kTileSize / 2, kTileSize / 2), 6.5, paint);
    paint.color = engine::Color::fromArgb32(0xFFE6B450);
    canvas.drawCircle(p + Vector2(kTileSize / 2, kTileSize / 2), 5.5, paint);
  }
}

}  // namespace quill::client
