#include "components/game/creatures/creature_sprite.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "appearance/character_sheets.h"
#include "components/game/character/held_item_drawing.h"
#include "components/game/creatures/piece_glow.h"
#include "components/game/creatures/status_effect_painter.h"
#include "components/game/creatures/worn_armor.h"
#include "components/game/effects/tile_animation.h"
#include "components/game/effects/unique_auras.h"
#include "components/game/lighting/ground_shadow.h"
#include "engine/cache/images.h"
#include "engine/game/quarry.h"
#include "imports/creature_catalog.h"
#include "sim/npc/npc_catalog.h"
#include "sim/party/arena_authority.h"

namespace quill::client {
namespace {

using engine::Canvas;
using engine::Color;
using engine::Paint;
using engine::Rect;

// A steady colour per creature, so bodies without art still differ.
std::uint32_t fallbackColour(std::int64_t creatureId) {
  const auto h = static_cast<std::uint32_t>(creatureId) * 2654435761u;
  return 0xFF000000u | (0x40u + (h >> 8 & 0x7Fu)) << 16 | (0x40u + (h >> 16 & 0x7Fu)) << 8 |
         (0x40u + (h >> 24 & 0x7Fu));
}

}  // namespace

CreatureLook CreatureLook::forCreature(std::int64_t creatureId) {
  CreatureLook look;
  look.fallbackArgb = fallbackColour(creatureId);
  const sim::CreatureData* data = sim::CreatureImport::byId(creatureId);
  if (data == nullptr || !data->animationMetadata) return look;
  const sim::AnimationMetadata& m = *data->animationMetadata;
  look.frameWidth = static_cast<int>(std::clamp<std::int64_t>(m.width, 1, 256));
  look.frameHeight = static_cast<int>(std::clamp<std::int64_t>(m.height, 1, 256));
  look.frames = static_cast<int>(std::clamp<std::int64_t>(m.frames.value_or(1), 1, 64));
  if (const auto source = data->animationSource();
      source && source->kind == sim::AnimationSource::Kind::imageStrip && !source->image.empty()) {
    look.strip = source->image;
  } else if (source) {
    look.tilesetFrames = tilesetFramesFor(creatureId);
  } else {
    look.strip = m.asset.value_or("animations/" + data->className + "_animation.png");
  }
  return look;
}

std::optional<CreatureLook> CreatureLook::forNpc(std::string_view npcId) {
  struct Strip {
    std::string_view npcId;
    int frames;
    std::uint32_t fallbackArgb;
  };
  // Ratatosk runs up and down the world tree with its gossip: a squirrel.
  static constexpr Strip kStrips[] = {{"ratatosk", 4, 0xFFC0602A}};
  for (const Strip& s : kStrips) {
    if (s.npcId != npcId) continue;
    CreatureLook look;
    look.strip = "animations/npcs/" + std::string(s.npcId) + "_animation.png";
    look.frames = s.frames;
    look.fallbackArgb = s.fallbackArgb;
    return look;
  }
  return std::nullopt;
}

CreatureLook CreatureLook::forNpc(const sim::NpcCatalogEntry& entry) {
  if (std::optional<CreatureLook> own = forNpc(entry.id)) return *own;
  if (entry.appearance) {
    CreatureLook look;
    look.sheets = CharacterSheets::forAppearance(*entry.appearance);
    return look;
  }
  CreatureLook look = forCreature(entry.animationSpriteId());
  if (entry.tint) look.multiplyTint = static_cast<std::uint32_t>(*entry.tint & 0xFFFFFF);
  return look;
}

std::optional<engine::Future<std::shared_ptr<TileAnimation>>> CreatureLook::tilesetFramesFor(std::int64_t creatureId) {
  static std::map<std::int64_t, engine::Future<std::shared_ptr<TileAnimation>>> loaded;
  if (const auto it = loaded.find(creatureId); it != loaded.end()) return it->second;
  const sim::CreatureData* data = sim::CreatureImport::byId(creatureId);
  if (data == nullptr || !data->animationMetadata) return std::nullopt;
  const auto source = data->animationSource();
  if (!source || source->kind == sim::AnimationSource::Kind::imageStrip) return std::nullopt;
  const sim::AnimationMetadata& m = *data->animationMetadata;
  const auto i = [](std::optional<std::int64_t> v) { return static_cast<int>(std::clamp<std::int64_t>(v.value_or(0), -4096, 4096)); };
  engine::Future<std::shared_ptr<TileAnimation>> frames =
      source->kind == sim::AnimationSource::Kind::anchoredTileset
          ? TileAnimation::fromTilesetAnchoredStrip(i(m.footCol), i(m.footRow), i(m.footColStride), i(m.footRowStride),
                                                    i(m.frames), i(m.tileCols), i(m.tileRows))
          : TileAnimation::fromTilesetStrip(i(m.bodyRow), static_cast<int>(m.extraRowsAbove()), i(m.frames),
                                            i(m.startCol), i(m.height), i(m.width));
  loaded.emplace(creatureId, frames);
  return frames;
}

bool CreatureSprite::showsPlayerCorpse(std::int64_t floorId, std::int64_t hp, bool inActiveMatch) {
  if (hp > 0) return false;
  return !inActiveMatch && floorId != sim::ArenaConstants::kArenaFloorId;
}

CreatureSprite::CreatureSprite(CreatureHandle creature, CreatureLook look)
    : _creature(std::move(creature)), _look(std::move(look)) {
  if (const auto c = _creature.lock(); c != nullptr && c->kind() == CreatureKind::remotePlayer) {
    (void)engine::Quarry::images().load(kPlayerCorpseImage);
  }
  if (_look.sheets) {
    _look.sheets->load();
  } else if (!_look.strip.empty()) {
    (void)engine::Quarry::images().load(_look.strip);
  }
}

void CreatureSprite::setSheets(std::shared_ptr<CharacterSheets> sheets) {
  if (sheets == nullptr || sheets == _look.sheets) return;
  _look.sheets = std::move(sheets);
  _look.sheets->load();
}

void CreatureSprite::update(double dt) {
  if (std::isfinite(dt) && dt > 0) _clockSeconds += dt;
  // The kind's tile-set frames, once they are cut: this creature's own play of them.
  if (_look.tileFrames == nullptr && _look.tilesetFrames && _look.tilesetFrames->isDone()) {
    if (!_look.tilesetFrames->hasError() && _look.tilesetFrames->value() != nullptr) {
      _look.tileFrames = _look.tilesetFrames->value()->clone();
    }
    _look.tilesetFrames.reset();
  }
  // The walk plays while the creature moves.
  if (_look.tileFrames != nullptr) {
    if (const Creature* c = _creature.get(); c != nullptr && c->moving()) _look.tileFrames->update(dt);
  }
}

double CreatureSprite::stageY() const {
  const auto c = _creature.lock();
  if (!c) return 0;
  const double feet = c->feetY();
  if (c->kind() != CreatureKind::remotePlayer || c->alive()) return feet;
  // Another player's corpse lies under whoever stands on its row, as the
  // hero's own does: first of its row.
  const std::int32_t row = ActorStage::rowOfFeet(feet);
  if (row == std::numeric_limits<std::int32_t>::max()) return feet;
  return static_cast<double>(row) * kTileSize + 1e-3;
}

std::optional<Rect> CreatureSprite::bodyRect() const {
  const auto c = _creature.lock();
  if (c != nullptr && c->kind() == CreatureKind::remotePlayer && !c->alive()) {
    if (!showsPlayerCorpse(c->floorId(), c->hp(), false)) return std::nullopt;
    return Rect::fromLTWH(c->position().x, c->position().y, kTileSize, kTileSize);
  }
  if (c == nullptr || c->opacity() <= 0) return std::nullopt;
  // Humanoids stand 32 pixels tall on their tile, strip bodies as tall as a frame.
  const double height = _look.sheets ? 2 * kTileSize : std::max<double>(kTileSize, _look.frameHeight);
  return Rect::fromLTWH(c->position().x, c->feetY() - height, kTileSize, height);
}

void CreatureSprite::render(Canvas& canvas) {
  const auto c = _creature.lock();
  if (c == nullptr || c->unseen()) return;
  // Another player who fell lies where it fell until it rises or leaves, so
  // a friend can find it and raise it.
  if (c->kind() == CreatureKind::remotePlayer && !c->alive()) {
    if (!showsPlayerCorpse(c->floorId(), c->hp(), false)) return;
    const engine::Vector2 p = c->position();
    Paint paint;
    paint.isAntiAlias = false;
    if (auto corpse = engine::Quarry::images().fromCache(kPlayerCorpseImage)) {
      canvas.drawImageRect(*corpse, corpse->getBoundingRect(), Rect::fromLTWH(p.x, p.y, kTileSize, kTileSize), paint);
    } else {
      paint.color = Color::fromArgb32(0xFF7A1C1C);
      canvas.drawRect(Rect::fromLTWH(p.x + 2, p.y + 8, 12, 5), paint);
    }
    paintSplashes(canvas, *c);
    return;
  }
  // A hop or leap draws the whole figure raised by its arc's height.
  engine::CanvasSave lifted(canvas);
  if (const double lift = c->jumpHeight(); lift > 0) canvas.translate(0, -lift);
  const bool player = c->kind() == CreatureKind::remotePlayer && _look.sheets;
  // Weapons wait for the body they are held by.
  const bool holds = player && _look.sheets->ready();
  if (player) paintGearAuras(canvas, *c, _clockSeconds);
  if (holds) paintHeld(canvas, *c, false, _clockSeconds, _shownEnhance);
  paintCreature(canvas, *c, _look);
  if (holds) paintWornGlow(canvas, *c, *_look.sheets, _clockSeconds, _shownEnhance);
  if (holds) paintHeld(canvas, *c, true, _clockSeconds, _shownEnhance);
  paintSplashes(canvas, *c);
}

CreatureSprite::BodyPicture CreatureSprite::bodyPicture(const Creature& c, const CreatureLook& look) {
  const engine::Vector2 p = c.position();
  if (look.sheets) return {Rect::fromLTWH(p.x, p.y - 16, kSheetFrameWidth, kSheetFrameHeight), nullptr, std::nullopt};
  if (look.tileFrames != nullptr) {
    const engine::Sprite& frame = look.tileFrames->sprite();
    const engine::Vector2 size = frame.srcSize();
    const engine::Vector2 from = frame.srcPosition();
    return {Rect::fromLTWH(p.x + (kTileSize - size.x) / 2, p.y + kTileSize - size.y, size.x, size.y), frame.image(),
            Rect::fromLTWH(from.x, from.y, size.x, size.y)};
  }
  const double w = look.frameWidth;
  const double h = look.frameHeight;
  const Rect dst = Rect::fromLTWH(p.x + (kTileSize - w) / 2, p.y + kTileSize - h, w, h);
  std::shared_ptr<engine::Image> image = look.strip.empty() ? nullptr : engine::Quarry::images().fromCache(look.strip);
  if (image == nullptr) return {Rect::fromLTWH(dst.left + 3, dst.top + 5, w - 6, h - 6), nullptr, std::nullopt};
  return {dst, std::move(image), Rect::fromLTWH(0, 0, w, h)};
}

void CreatureSprite::paintGearAuras(Canvas& canvas, const Creature& c, double clockSeconds) {
  // Gone with the body in stealth, as the hero's are.
  if (c.opacity() < 1) return;
  const sim::GearAuras& auras = c.gearAuras();
  if (!auras.uniqueArmor && auras.rage <= 0) return;
  engine::CanvasSave underlay(canvas);
  canvas.translate(c.position().x, c.position().y - kTileSize);
  if (auras.uniqueArmor) UniqueArmorAuraEffect::paint(canvas, kTileSize, 2 * kTileSize, clockSeconds);
  RageAuraEffect::paint(canvas, kTileSize, 2 * kTileSize, auras.rageMaximum,
                        clockSeconds * HeldItemDrawing::kGlowPhasePerSecond, auras.rage);
}

void CreatureSprite::paintWornGlow(Canvas& canvas, const Creature& c, const CharacterSheets& sheets,
                                   double clockSeconds, const ShownEnhance& shown) {
  // Gone with the body in stealth, as the hero's is.
  if (c.opacity() < 1 || c.gearAuras().worn.empty()) return;
  const sim::GearAuras& gear = c.gearAuras();
  const auto body = std::find_if(gear.worn.begin(), gear.worn.end(), [](const sim::WornLook& w) {
    return w.slot == armorLayerEquipmentSlot(ArmorLayerSlot::chest);
  });
  const SheetView view = sheetViewFor(c.directionX(), c.directionY());
  PieceGlow::drawWorn(canvas, engine::Vector2(c.position().x, c.position().y - kTileSize), sheets,
                      pieceFrameFor(c.walkFrame(9), 9, sheets.frameCount()), static_cast<int>(view),
                      view == SheetView::side && c.faceLeft(), clockSeconds * HeldItemDrawing::kGlowPhasePerSecond,
                      body != gear.worn.end() ? body->enhanceLevel : 0, wornFullSetLevel(gear), shown);
}

void CreatureSprite::paintHeld(Canvas& canvas, const Creature& c, bool front, double clockSeconds,
                               const ShownEnhance& shown) {
  if (c.opacity() < 1) return;
  const SheetView view = sheetViewFor(c.directionX(), c.directionY());
  const int frame = c.walkFrame(9);
  const bool mirror = view == SheetView::side && c.faceLeft();
  const engine::Vector2 origin(c.position().x, c.position().y - kTileSize);
  const auto draw = [&](const std::optional<sim::HeldLook>& hand, bool secondHand) {
    if (!hand) return;
    (void)HeldItemDrawing::paint(
        canvas, origin, mirror, frame,
        HeldItemLook{.itemClassId = hand->itemClassId,
                     .unique = hand->unique,
                     .enhanceLevel = shown ? shown(hand->enhanceLevel) : hand->enhanceLevel,
                     .wandElement = hand->wandElement ? std::optional(damageElementFromName(
                                                            sim::damageElementName(*hand->wandElement)))
                                                      : std::nullopt},
        secondHand, clockSeconds, clockSeconds * HeldItemDrawing::kGlowPhasePerSecond);
  };
  const sim::GearAuras& gear = c.gearAuras();
  // The second hand's weapon behind the body, the main hand's in front; a
  // body seen from the back covers both.
  if (!front) {
    draw(gear.secondHand, true);
    if (view == SheetView::back) draw(gear.mainHand, false);
  } else if (view != SheetView::back) {
    draw(gear.mainHand, false);
  }
}

void CreatureSprite::paintSplashes(Canvas& canvas, const Creature& c) {
  if (c.splashes().empty()) return;
  engine::CanvasSave save(canvas);
  canvas.translate(c.position().x, c.position().y);
  c.splashes().render(canvas);
}

void CreatureSprite::paintCreature(Canvas& canvas, const Creature& c, CreatureLook& look,
                                   std::optional<std::uint32_t> bodyTint) {
  const double opacity = c.opacity();
  if (opacity <= 0) return;
  const engine::Vector2 p = c.position();
  // Humanoids stand 32 pixels tall on their tile; a strip body as tall as its frame.
  const double bodyTop = look.sheets ? kTileSize : std::max(0.0, look.frameHeight - kTileSize);
  StatusEffectPainter::paint(canvas, c, bodyTop, true);
  Paint paint;
  paint.isAntiAlias = false;
  // The ground shadow under the feet, as wide as three quarters of the body
  // and fading with it; bodies grow from their tile's bottom centre.
  const double bodyWidth = look.sheets ? kTileSize : std::max<double>(kTileSize, look.frameWidth);
  GroundShadow::paint(canvas, 0.4 * opacity, p.y + kTileSize - 1, p.x + kTileSize / 2.0, 0.75 * bodyWidth);

  // A layer is a whole picture of the view, so it is taken only where one
  // draw cannot do: the stun tint, which blends onto the body's own pixels,
  // and the fade of a body painted from several overlapping sheets. A strip
  // body fades through the opacity of its one draw.
  if (c.statuses().showsStunTint()) bodyTint = 0xFF9AD8FF;
  const bool tinted = bodyTint.has_value();
  // A colour the look multiplies into a strip body (an NPC's own shade of its
  // kind); layered sheets carry their colours in the sheets themselves.
  const bool multiplied = look.multiplyTint.has_value() && !look.sheets;
  const bool layered = tinted || multiplied || (opacity < 1 && look.sheets != nullptr);
  if (layered) {
    Paint layer;
    layer.color = Color::white().withAlpha(opacity);
    canvas.saveLayer(std::nullopt, layer);
  }
  // Where the body was laid, so a multiplied shade covers that and no more.
  std::optional<Rect> bodyRect;
  const auto drawBody = [&](engine::BlendMode mode) {
    paint.blendMode = mode;
    if (look.sheets) {
      // Humanoids stand 32 pixels tall on their tile.
      const Rect dst = Rect::fromLTWH(p.x, p.y - 16, kSheetFrameWidth, kSheetFrameHeight);
      const int frame = pieceFrameFor(c.walkFrame(9), 9, look.sheets->frameCount());
      const SheetView view = sheetViewFor(c.directionX(), c.directionY());
      look.sheets->paint(canvas, dst, frame, view, view == SheetView::side && c.faceLeft());
      bodyRect = dst;
    } else if (look.tileFrames != nullptr) {
      // Cells of the tile set, standing on the tile's bottom centre; tile-set
      // frames are never mirrored.
      const engine::Sprite& frame = look.tileFrames->sprite();
      const engine::Vector2 size = frame.srcSize();
      paint.color = Color::white().withAlpha(layered ? 1.0 : opacity);
      frame.render(canvas, size, engine::Vector2(p.x + (kTileSize - size.x) / 2, p.y + kTileSize - size.y), &paint);
      bodyRect = Rect::fromLTWH(p.x + (kTileSize - size.x) / 2, p.y + kTileSize - size.y, size.x, size.y);
    } else {
      const std::shared_ptr<engine::Image> image =
          look.strip.empty() ? nullptr : engine::Quarry::images().fromCache(look.strip);
      const double w = look.frameWidth;
      const double h = look.frameHeight;
      // Larger bodies grow up and out from the tile's bottom centre.
      const Rect dst = Rect::fromLTWH(p.x + (kTileSize - w) / 2, p.y + kTileSize - h, w, h);
      if (image != nullptr) {
        const int frames = std::max(1, std::min(look.frames, image->width() / std::max(1, look.frameWidth)));
        const int frame = c.walkFrame(frames + 1) > 0 ? c.walkFrame(frames + 1) - 1 : 0;
        const Rect src = Rect::fromLTWH(frame * w, 0, w, h);
        engine::CanvasSave save(canvas);
        if (c.faceLeft()) {
          canvas.translate(dst.left + dst.right, 0);
          canvas.scale(-1, 1);
        }
        paint.color = Color::white().withAlpha(layered ? 1.0 : opacity);
        canvas.drawImageRect(*image, src, dst, paint);
        bodyRect = dst;
      } else {
        paint.color = Color::fromArgb32(look.fallbackArgb).withAlpha(layered ? 1.0 : opacity);
        bodyRect = Rect::fromLTWH(dst.left + 3, dst.top + 5, w - 6, h - 6);
        canvas.drawRect(*bodyRect, paint);
      }
    }
  };
  drawBody(engine::BlendMode::srcOver);
  const double tintH = std::max<double>(kTileSize * 2, look.frameHeight);
  const double tintW = std::max<double>(kTileSize, look.frameWidth);
  const Rect tintArea = Rect::fromLTWH(p.x + (kTileSize - tintW) / 2, p.y + kTileSize - tintH, tintW, tintH);
  if (multiplied) {
    // Multiplying also colours the clear pixels around the body, so the body
    // is laid again as a mask that keeps only its own pixels. The mask clears
    // only where the body is drawn: a shade wider than the body (a 16-pixel
    // kind in a two-tile area) stood as a pale square over the NPC's head.
    Paint shade;
    shade.isAntiAlias = false;
    shade.blendMode = engine::BlendMode::multiply;
    shade.color = Color::fromArgb32(0xFF000000u | *look.multiplyTint);
    canvas.drawRect(bodyRect.value_or(tintArea), shade);
    drawBody(engine::BlendMode::dstIn);
    paint.blendMode = engine::BlendMode::srcOver;
  }
  if (tinted) {
    // The light-blue tint of a stun (or the given one), over the body's own
    // pixels only.
    Paint tint;
    tint.isAntiAlias = false;
    tint.blendMode = engine::BlendMode::srcATop;
    tint.color = Color::fromArgb32(*bodyTint).withAlpha(0.75);
    canvas.drawRect(tintArea, tint);
  }
  if (layered) canvas.restore();
  StatusEffectPainter::paint(canvas, c, bodyTop, false);
}

}  // namespace quill::client
