#pragma once
// A creature on the actor stage: its ground shadow and body, the frame of its
// walk cycle, mirrored for a left heading and fading while it dies. A monster
// is cut from its creature strip; a humanoid (the hero, an NPC) is painted
// from its character sheets. The sprite holds its creature by handle: once
// the manager drops the creature, the sprite draws nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "components/game/creatures/creature_manager.h"
#include "components/game/map/actor_stage.h"
#include "engine/core/future.h"

namespace quill::sim {
struct NpcCatalogEntry;
}

namespace quill::client {

class CharacterSheets;
class TileAnimation;

// Where a creature's frames come from.
struct CreatureLook {
  std::string strip;  // "animations/<class>_animation.png"; empty for sheets
  int frameWidth = 16;
  int frameHeight = 16;
  int frames = 1;
  std::uint32_t fallbackArgb = 0xFF8A7A6A;
  std::shared_ptr<CharacterSheets> sheets;
  // Frames cut from the dungeon tile set, for a creature whose metadata
  // names its cells there: the kind's frames, played per creature.
  std::optional<engine::Future<std::shared_ptr<TileAnimation>>> tilesetFrames;
  std::shared_ptr<TileAnimation> tileFrames;
  // 0xRRGGBB multiplied into a strip body's pixels.
  std::optional<std::uint32_t> multiplyTint;

  // The strip of a creature of the catalog, or a plain body when it has none.
  [[nodiscard]] static CreatureLook forCreature(std::int64_t creatureId);
  // The strip of an NPC who is no human ("animations/npcs/<id>_animation.png",
  // drawn by tools/sprites), or none: such an NPC wears an outfit.
  [[nodiscard]] static std::optional<CreatureLook> forNpc(std::string_view npcId);
  // An NPC as its row says: a strip of its own when it has one, else its
  // layered outfit, or its kind's strip in its own tint.
  [[nodiscard]] static CreatureLook forNpc(const sim::NpcCatalogEntry& entry);
  // The one load of a kind's tile-set frames, shared by its creatures; none
  // for a kind whose frames are a picture strip.
  [[nodiscard]] static std::optional<engine::Future<std::shared_ptr<TileAnimation>>> tilesetFramesFor(
      std::int64_t creatureId);
};

class CreatureSprite final : public StageActor {
 public:
  // Where a fallen player lies until it rises: the hero's and another player's.
  static constexpr const char* kPlayerCorpseImage = "world/player_corpse.png";
  // A fallen player is drawn as its corpse, except on the arena's floor,
  // where the match takes the fallen out of view.
  [[nodiscard]] static bool showsPlayerCorpse(std::int64_t floorId, std::int64_t hp, bool inActiveMatch);

  CreatureSprite(CreatureHandle creature, CreatureLook look);
  [[nodiscard]] double stageY() const override;
  [[nodiscard]] std::optional<engine::Rect> bodyRect() const override;
  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  [[nodiscard]] const CreatureHandle& creature() const { return _creature; }
  [[nodiscard]] const CreatureLook& look() const { return _look; }
  // Another player's body in new sheets (it put on or took off armour).
  void setSheets(std::shared_ptr<CharacterSheets> sheets);
  // How another player's gear glows: an enhancement level to the level
  // shown, 0 while the setting that shows the glow is off.
  using ShownEnhance = std::function<std::int64_t(std::int64_t)>;
  void setShownEnhance(ShownEnhance shown) { _shownEnhance = std::move(shown); }

  // Draws one creature with a look, at its drawn position, with the marks of
  // its statuses (shared with the hero's sprite and the benchmarks). A tint
  // (the hero's stone skin) blends onto the body's own pixels as a stun's does.
  static void paintCreature(engine::Canvas& canvas, const Creature& creature, CreatureLook& look,
                            std::optional<std::uint32_t> bodyTint = std::nullopt);
  // The blood of its latest hits over the body, in its own pixels.
  static void paintSplashes(engine::Canvas& canvas, const Creature& creature);
  // Another player's unique armour ring and rage aura, under its body in
  // its 16 x 32 box, at `clockSeconds` of its own clock (the flames on the
  // gear glow's beat of 5.5 a second).
  static void paintGearAuras(engine::Canvas& canvas, const Creature& creature, double clockSeconds);
  // What another player's hands hold, as the world told of them: the hand
  // behind the body (`front` false) or the one in front of it. A body seen
  // from the back covers both, and neither shows in stealth.
  static void paintHeld(engine::Canvas& canvas, const Creature& creature, bool front, double clockSeconds,
                        const ShownEnhance& shown = {});
  // The glow of another player's worn armour over its body, as the hero's
  // own: each enhanced piece over its pixels and the ring of a full set.
  static void paintWornGlow(engine::Canvas& canvas, const Creature& creature, const CharacterSheets& sheets,
                            double clockSeconds, const ShownEnhance& shown = {});

  // Where a body is drawn now (world pixels) and the picture and part of it
  // drawn there; no picture for a plain body or one still loading.
  struct BodyPicture {
    engine::Rect drawn;
    std::shared_ptr<engine::Image> image;
    std::optional<engine::Rect> source;
  };
  [[nodiscard]] static BodyPicture bodyPicture(const Creature& creature, const CreatureLook& look);

 private:
  CreatureHandle _creature;
  CreatureLook _look;
  // The figure's own clock for what repeats on it (the armour ring's rise).
  double _clockSeconds = 0;
  ShownEnhance _shownEnhance;
};

}  // namespace quill::client
