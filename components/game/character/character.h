#pragma once
// The local player's hero as the client runs it: its look drawn from its
// character sheets, the glide of the steps the world accepted, the target it
// attacks and chases, its death with the corpse on the ground and its
// revival, and the loot it picks up where it steps. The world decides every
// outcome; the hero only asks, through the bridge, and shows the answers.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "appearance/armor_layers.h"
#include "components/game/character/consumable_cooldown.h"
#include "components/game/character/hero_channels.h"
#include "components/game/character/hero_statuses.h"
#include "components/game/character/player_death_state.h"
#include "components/game/character/tap_interactions.h"
#include "components/game/character/target_cycle.h"
#include "components/game/character/vitals_hold.h"
#include "components/game/creatures/creature_manager.h"
#include "components/game/creatures/creature_sprite.h"
#include "components/game/creatures/hero_flight.h"
#include "components/game/map/actor_stage.h"
#include "components/game/spells/client_spell_clock.h"
#include "components/game/spells/hero_action_keys.h"
#include "components/game/spells/spell_target_picks.h"
#include "sim/appearance/character_piece_appearance.h"

namespace quill::engine {
struct KeyEvent;
}
namespace quill::sim {
class SimEvent;
struct CastSpellIntent;
struct ActorDamagedEvent;
struct ActorHealedEvent;
struct AttackMissedEvent;
struct LootGrantedEvent;
}  // namespace quill::sim

namespace quill::client {

struct DrainState;

class BloodStainLayer;
class CharacterSheets;
class GameWorldRoot;
class GroundLootProjection;
class ProjectileLayer;
struct GroundItemView;

inline constexpr std::int64_t kHeroNetId = -1;

class Character {
 public:
  // Targets are picked among living monsters this many tiles away at most.
  static constexpr std::int64_t kTargetRangeTiles = 12;
  // A monster target farther than this is let go; a player target is held
  // four tiles past the hero's reach, and never closer than this.
  static constexpr double kRetainRangeTiles = 8.0;
  static constexpr std::size_t kMaxPickupsPerStep = 4;
  // Whether the hero may keep `target` as its target at its present distance.
  [[nodiscard]] bool retainsTarget(const Creature& target) const;
  // A way round walls to a target is looked for this far, in steps.
  static constexpr std::int64_t kTargetWaySteps = 40;
  static constexpr std::int64_t kTargetWayExpansions = 4096;
  // Whether the hero's weapon reaches `target` from where the hero stands,
  // with nothing between to stop the blow, as the world judges it.
  [[nodiscard]] bool canStrikeFromHere(const Creature& target) const;
  static constexpr std::uint32_t kExperienceArgb = 0xFFB9F56A;
  static constexpr std::uint32_t kLevelUpArgb = 0xFFFFD54A;
  static constexpr std::uint32_t kGoldArgb = 0xFFFFD240;
  static constexpr std::uint32_t kPlatinumArgb = 0xFFD2E4FF;
  static constexpr std::uint32_t kCrystalArgb = 0xFF5AD2FF;
  // What a pickup floats over the hero: coins by their count (not their
  // worth) in their metal's colour, the two enhancing jewels by their count
  // in a colour that deepens with the stack; none for anything else.
  struct Pickup {
    std::int64_t count = 0;
    CurrencyPickupHudColors colors;
  };
  [[nodiscard]] static std::optional<Pickup> pickupOf(const sim::LootGrantedEvent& grant);
  // A dual wielder's second hand strikes this long after the first, inside
  // the window the world keeps open for it.
  static constexpr double kSecondBurstDelaySeconds = 0.2;
  // A swing the world refused is tried again this soon.
  static constexpr double kRefusedSwingRetrySeconds = 0.1;
  // A blow the world refuses for peaceful ground is tried again this often,
  // so the hero fights as soon as it (or its target) steps off.
  static constexpr double kSafeGroundRetrySeconds = 0.5;
  static constexpr std::string_view kFirstHandKind = "melee_left";
  static constexpr std::string_view kSecondHandKind = "melee_right";
  static constexpr std::size_t kSentKindsKept = 16;
  // A swing that goes out lunges the figure toward its target and back.
  static constexpr double kSwingSeconds = 0.25;
  static constexpr double kSwingLungePixels = 4;
  // The words over a target a swing did not touch, in a dull grey.
  static constexpr std::string_view kMissText = "miss";
  static constexpr std::uint32_t kMissArgb = 0xFFB8B8B8;

  Character(GameWorldRoot& root, CreatureManager& manager, const GroundLootProjection& loot);

  void wire();
  void update(double dt);
  // Leaving the world: the Q hold and every held hotbar repeat end, so
  // nothing fires after the hero is gone.
  void onRemove();
  // Space cycles the target; Enter asks to respawn while dead; E talks to an
  // NPC in range. True when the key was used.
  bool onKey(const engine::KeyEvent& event);

  // The space action: the next monster of the target cycle among those in
  // range and in view, nearest first; each press takes the nearest not taken
  // since the cycle began, and once all were taken it begins again with the
  // nearest other than the current target. A target the player chose in
  // between (a click) begins the cycle again from it. With none, the target
  // is let go.
  // False when none was picked.
  bool cycleTarget();
  // Another player's figure under a world point, the nearest centre of
  // those whose box holds it; none on bare ground or on the hero.
  [[nodiscard]] Creature* otherPlayerAt(engine::Vector2 worldPoint);
  // Makes another player the target the hero fights, while the hero may
  // fight it (its PvP on, not of its party); false when it may not.
  bool attackPlayer(const CreatureHandle& player);
  // A short press on another player: it becomes the target, or is let go
  // when it already is the target. The hero does not walk for it.
  void pressOtherPlayer(const CreatureHandle& player);
  // The monster under a world point that a press would fight: the one on
  // that tile or whose figure holds the point, the nearest centre first;
  // none where only the hero's own summon (or one the world lets no blow
  // reach) stands.
  [[nodiscard]] Creature* monsterAt(engine::Vector2 worldPoint);
  // A short press on a monster: it becomes the target, which the hero
  // closes in on and strikes, or is let go when it already is the target.
  // One further off than a target is kept is walked toward and taken once
  // near. False when no monster the hero may fight is under the point.
  bool pressMonster(engine::Vector2 worldPoint);
  // Drops the target, and the world is told, so a summon copying the
  // hero's target stops too.
  void letTargetGo();
  // A target given to the hero is one it attacks: it closes in on it until
  // it stands in reach, with auto-follow on or off.
  void setTarget(CreatureHandle target) {
    _target = std::move(target);
    _closingIn = true;
  }
  void clearTarget() { _target = {}; }
  [[nodiscard]] Creature* target() const { return _target.get(); }
  // ---- Following another player (F): the hero walks next to the followed
  // player on its own, planning again at most every 0.35 s, and steps off
  // a tile it shares with another player. Manual walking, a tap on the
  // ground, death and revival stop it.
  static constexpr double kFollowRepathSeconds = 0.35;
  static constexpr std::uint32_t kFollowReticleArgb = 0xFF28DC50;
  // Follows the nearest other player on the viewed floor, or stops following
  // when there is none or it is the one already followed.
  void toggleFollowNearestPeer();
  void startFollowPeer(CreatureHandle peer);
  void clearFollowPeer();
  [[nodiscard]] Creature* followPeer() const;
  // Manual walking or a new tap ends what the hero was doing on its own:
  // following, and a sign it was walking to.
  void stopAutoActions();
  // The player walks the hero (keys, the joystick, a tap on the ground, the
  // minimap): that and the way to the target end, and a player who walks
  // off while auto-follow is on has taken it off.
  void walkedByHand();

  // A tap on the shown floor's tile: a door is walked to (it opens on the
  // way), a stash, an altar or the holy forge is walked beside and used once
  // the hero stands, a sign is read. False for plain ground.
  bool tapObject(std::int64_t tileX, std::int64_t tileY);
  // A tap on an NPC's figure: within talk range the hero talks to it at
  // once; farther off it walks to the NPC's approach tile and talks once the
  // walk ends, following the NPC to its new tile when it stepped off on the
  // way. False when no NPC stands under the point.
  bool tapNpc(engine::Vector2 worldPoint);
  void setInteractionPanels(InteractionPanels panels) { _panels = std::move(panels); }
  // The panels installed so far, so that one installer keeps another's.
  [[nodiscard]] const InteractionPanels& interactionPanels() const { return _panels; }
  // The space action's first use: on the city floor near the holy forge it
  // opens the forge's panel, when the view has one. True when it did.
  bool tryOpenHolyForgeIfNear();

  // The touch joystick: a direction walks the hero (ending what it did on
  // its own), (0, 0) lets go; a dead or flying hero takes none.
  void setJoystickDirection(int dx, int dy);
  void stopHeldWalk();

  // ---- Hop and leap: an accepted ground slam hops the hero in place, an
  // accepted leap carries it to its destination; no walk, tap or cast while
  // in the air.
  [[nodiscard]] bool inFlight() const { return _flight.active(); }
  [[nodiscard]] const HeroFlight& flight() const { return _flight; }
  // A hop that lands with the slam's burst when `slamRadiusPixels` is given.
  void startHop(std::optional<double> slamRadiusPixels = std::nullopt);
  // A leap from the hero's tile; it turns toward `aimTileX` (its target's
  // column) when that lies to one side.
  void startLeap(std::int64_t toTileX, std::int64_t toTileY, std::optional<std::int64_t> aimTileX = std::nullopt);
  // A flash of a full disc round a point: the slam's burst. Drawn by the projectile layer's fading wedges.
  void flashDisc(engine::Vector2 centre, double radiusPixels, std::uint32_t argb);
  static constexpr std::uint32_t kGroundSlamBurstArgb = 0xFFD8B070;
  static constexpr std::int64_t kConjureFighterSpellId = 9059;
  // ---- Channels. The revive is counted down here: cast at a fallen
  // player (the target, else the nearest in the spell's range) it runs for
  // the spell's time while the hero keeps still, then asks the world to
  // revive that player. Walking, a stun or the target rising ends it.
  [[nodiscard]] const SpellChannel& spellChannel() const { return _channel; }
  bool startReviveChannel(std::string targetActorId);
  // The fallen player a revive would be cast at, by actor id.
  [[nodiscard]] std::optional<std::string> reviveTarget() const;
  // What the world's life drain and consume soul hold on, while they run.
  [[nodiscard]] Creature* lifeDrainTarget() const;
  [[nodiscard]] Creature* consumeSoulVictim() const;
  // What says whether a hit of the hero's drained its target. Where a server
  // runs the world its channel is not mirrored here, and a life drain hit it
  // reports as the hero's is taken as a drain that holds.
  [[nodiscard]] DrainState drainState() const;
  // A hit of the hero's (`sourceActorId` local) on a monster centred at
  // `struck`: a drain's swarm of blood sparkles starts from there.
  void noteDrainHit(const std::string& sourceActorId, const std::string& element, std::optional<std::int64_t> spellId,
                    std::optional<engine::Vector2> struck);
  // Whether a soul consumption of the hero's holds: the world's channel
  // where this client runs the world, else the bond the server's word keeps
  // (the victim may not be known yet).
  [[nodiscard]] bool consumingSoul() const;
  // The fallen player the running channel is on, while the client shows it.
  [[nodiscard]] Creature* channelTargetCreature() const;
  // ---- Aimed spells. A spell cast at a place (wild growth, magic wall, the
  // ground fields, the fire pillar) pressed with no target waits for the
  // player to pick the place: the next tap on the ground casts it there, and
  // for the spells aimed at a point a tap on the hero's own figure too. The
  // same spell pressed again, another spell, or death lets it go; while one
  // waits the hero's basic attack holds.
  [[nodiscard]] std::optional<std::int64_t> pendingLaunchSpell() const { return _pendingLaunch; }
  void clearLaunchMode() { _pendingLaunch.reset(); }
  // Spells a tap on a player's figure aims at that figure's place.
  [[nodiscard]] static bool isPointTargetLaunch(std::optional<std::int64_t> spellId);
  // Spells the world only casts at a tile.
  [[nodiscard]] static bool castsAtPlace(std::int64_t spellId);
  // Casts the waiting spell at the tile of the world point. True when the
  // tap was used, also by a cast the world refused (the spell then keeps
  // waiting for another tap); false when nothing waits.
  bool tryGroundCast(engine::Vector2 worldPoint);
  // A tap at a world point on the hero's own figure: used only by a waiting
  // point spell, which is cast there.
  bool onTapOwnSprite(engine::Vector2 worldPoint);
  // Whether a world point lies on the hero's drawn figure.
  [[nodiscard]] bool figureContains(engine::Vector2 worldPoint) const;

  // The markers on the ground the stage draws in their rows: a red frame
  // on the target's tile, then a green one on the followed player's.
  [[nodiscard]] std::vector<FloorReticle> floorReticles() const;
  // The tile the target's frame outlines, none without a target.
  [[nodiscard]] std::optional<engine::Rect> targetReticleWorldRect() const;
  // The row before whose actors the target's frame is drawn: a creature's
  // frame goes up a row as soon as it steps up, and down only once it has
  // arrived, so it never covers the creature's own row ahead of time.
  [[nodiscard]] std::optional<std::int32_t> targetReticlePaintRow() const;
  // The followed player's tile, none while no one on this floor is followed.
  [[nodiscard]] std::optional<engine::Rect> followReticleWorldRect() const;
  [[nodiscard]] bool dead() const { return _creature != nullptr && !_creature->alive(); }
  [[nodiscard]] Creature& creature() const { return *_creature; }
  [[nodiscard]] GameWorldRoot& root() const { return _root; }
  [[nodiscard]] std::int64_t attacksSent() const { return _attacksSent; }
  // How far the swing's lunge carries the figure now (0 between swings).
  [[nodiscard]] engine::Vector2 swingOffset() const;
  [[nodiscard]] bool swinging() const { return _swingSeconds > 0; }
  // The item class the hero holds in a gear slot (main hand 1, second hand 3).
  [[nodiscard]] std::optional<std::int64_t> heldItem(std::int64_t slot) const;
  // Whether the piece in a gear slot is unique (a unique class, or crafted with passives).
  [[nodiscard]] bool uniqueInSlot(std::int64_t slot) const;
  // Whether any worn body piece is unique.
  [[nodiscard]] bool wearsUniqueArmor() const;
  // The axe rage's most and its present bonus, percent, from the hero's
  // passives and its missing health.
  struct AxeRage {
    double maximum = 0;
    double current = 0;
  };
  [[nodiscard]] AxeRage axeRage() const;
  // The armour layers the hero's worn equipment shows.
  [[nodiscard]] ArmorLayerSet armorLayers() const;
  // Asks the world to respawn the dead hero at home.
  bool respawn();
  // Whether the hero lies dead, with its revival countdown; the death
  // screen follows it.
  [[nodiscard]] const PlayerDeathState& deathState() const { return _death; }
  // Who struck the blow that felled the hero, while it lies dead and the
  // client still shows it; none when the hero fell to itself or the striker
  // is gone.
  [[nodiscard]] Creature* killer() const { return _killer.get(); }
  [[nodiscard]] PlayerDeathState& deathState() { return _death; }

  // ---- Shown vitals. A gain the hero's own leech brings is held off the
  // bars while its sparkles fly and shows when they land (or after 1.6 s).
  void holdVitalsGain(std::int64_t hp, std::int64_t mana);
  void releaseVitalsHold();
  [[nodiscard]] std::int64_t displayHp(std::int64_t realHp) const { return _vitalsHold.displayHp(realHp, _uptime); }
  [[nodiscard]] std::int64_t displayMana(std::int64_t realMana) const {
    return _vitalsHold.displayMana(realMana, _uptime);
  }
  [[nodiscard]] const LeechSparkles& leechSparkles() const { return _sparkles; }
  // The party member Friend Healing goes to unasked; members who leave the
  // party are let go as the party's word comes.
  [[nodiscard]] FriendHealPin& friendHealPin() { return _friendHealPin; }
  // Pins a party member (or the hero itself) by actor id for Friend
  // Healing, or lets the pinned one go; false, with nothing changed, for
  // anyone not of the hero's party. What a party row calls.
  bool pinFriendHeal(const std::string& memberActorId);
  // Pins the player standing under a world point (or lets the pinned one
  // go): the hero or another player's figure, dead or alive; false when no
  // player stands there.
  bool pinFriendHealAt(engine::Vector2 worldPoint);
  // The other player whose figure lies under a world point, dead or alive,
  // by its actor id; none when only the ground (or the hero) is there.
  [[nodiscard]] std::optional<std::string> remotePlayerAt(engine::Vector2 worldPoint) const;
  // Talks to the nearest NPC within talk range; false when none is near.
  bool talkToNearbyNpc();
  // A sign with words at a corner of the hero's tile is read as a tap on it
  // reads it: from the tile it faces, walked to first; false when none is there.
  bool readSignAtCorner();
  // Greets and asks the world to talk to the NPC.
  void talkToNpc(Creature& npc);
  // The walk a tap on an NPC began has ended: talk, follow it, or give up.
  void runPendingNpcTalk();

  // The hero's own timed statuses and buffs; its crowd control is its
  // creature's (creature().statuses()).
  [[nodiscard]] const HeroStatuses& statuses() const { return _statuses; }
  // The hero's spell cooldowns as the client counts them between reports.
  [[nodiscard]] const ClientSpellClock& spellClock() const { return _spellClock; }
  [[nodiscard]] ClientSpellClock& spellClock() { return _spellClock; }
  // The one door for casting a spell of the hero: a hotbar slot and the
  // spellbook come here. True when the press was handled (a cast asked
  // for and accepted, a spell armed or let go); false when it was refused,
  // by the world or before asking it (dead, stunned, in the air, a running
  // channel, not the class's or not yet opened, the night's darkness, on
  // cooldown, too little mana).
  bool castSpell(std::int64_t spellId);
  // The mana a cast of the spell costs the hero now.
  [[nodiscard]] std::int64_t spellManaCost(std::int64_t spellId) const;
  [[nodiscard]] HeroStatuses& statuses() { return _statuses; }
  // The hero's stun, freeze and confusion, shortened by its passives.
  void applyStun(double seconds) { _creature->applyStun(seconds); }
  void applyFreeze(double seconds) { _creature->applyFreeze(seconds); }
  void applyConfusionStun(double seconds) { _creature->applyConfusionStun(seconds); }
  // Whether the hero fights in an arena match now (the fallen leave no corpse there).
  [[nodiscard]] bool inArenaMatch() const;
  // No potion may be drunk during an arena match, nor anywhere on the arena's floor.
  [[nodiscard]] bool arenaBlocksPotions() const;
  // The floor the view shows, where the hero stands or fell.
  [[nodiscard]] std::int64_t shownFloorId() const;
  // The colour of the hero's damage numbers while its magic shield holds;
  // none otherwise, so each number takes its element's colour.
  static constexpr std::uint32_t kMagicShieldDamageArgb = 0xFF2A5098;
  [[nodiscard]] std::optional<std::uint32_t> damageHudColorOverride() const {
    return _statuses.magicShieldActive() ? std::optional<std::uint32_t>(kMagicShieldDamageArgb) : std::nullopt;
  }

  // Asks the world to pick up one item on the ground; the three refusals the
  // client can tell beforehand (too far, someone else's, no room) are shown
  // over the hero instead. True when the request went out.
  bool pickupGroundLoot(const GroundItemView& item);
  // A short text over the hero.
  void showBanner(std::string text) { _creature->showBanner(std::move(text)); }

  // ---- Action keys. Each asks the world; true when the world did it.
  // Uses a hotbar slot: casts its spell at the target, drinks or equips its item.
  bool activateHotbarSlot(int slot);
  // A repeat of a held spell slot, only when the spell is ready and affordable.
  bool autoCastHotbarSlot(int slot);
  bool activatePotion(sim::PotionCarryKind kind);
  // The wait after a potion, shared by every potion of the hero.
  [[nodiscard]] const ConsumableCooldown& potionCooldown() const { return _potionCooldown; }
  // An elemental rune thrown at the target; every rune then waits as potions do.
  bool useRuneOnTarget(std::int64_t runeClassId);
  // A Magic Wall rune is laid on a tile: the first press waits for the
  // player to point at the ground, a second lets the wait go (and refuses).
  bool useMagicWallRune(std::int64_t runeClassId);
  // Lays the waiting rune's wall on the tile under a world point: refused
  // while stunned, while runes wait, out of the wall's reach or without the
  // rune in the bag.
  bool castMagicWallFromRune(std::int64_t runeClassId, engine::Vector2 worldPoint);
  [[nodiscard]] const ConsumableCooldown& runeCooldown() const { return _runeCooldown; }
  bool lootNearby();
  bool lootPull();
  [[nodiscard]] const HotbarAutoCast& autoCast() const { return _autoCast; }
  [[nodiscard]] HotbarAutoCast& autoCast() { return _autoCast; }
  // Q: a tap pulls the loot around the hero, a one-second hold opens the
  // loot filter through the opener the view installs.
  [[nodiscard]] const LootFilterHoldHandler& pullLootHold() const { return _pullLootHold; }
  // The action bar's loot key presses the same hold as Q.
  [[nodiscard]] LootFilterHoldHandler& pullLootHold() { return _pullLootHold; }
  void setLootFilterOpener(std::function<void()> open) { _openLootFilter = std::move(open); }
  // Opens the loot filter through the opener set, as a long hold of the pull does.
  void openLootFilter() const {
    if (_openLootFilter) _openLootFilter();
  }
  // I opens the bag and gear screen.
  void setInventoryOpener(std::function<void()> open) { _openInventory = std::move(open); }
  [[nodiscard]] std::optional<std::int64_t> hotbarEntry(int slot) const;

  // Where the hero's shots and bolts fly (the population's layer).
  void setProjectiles(std::weak_ptr<ProjectileLayer> layer) { _projectiles = std::move(layer); }
  // Where the hero's falls leave their stain.
  void setBloodStains(std::weak_ptr<BloodStainLayer> layer) { _stains = std::move(layer); }
  // The attack the hero's weapons make: "wand" (a wand in hand), "ranged" (a
  // weapon that shoots, with ammunition worn), else "melee".
  [[nodiscard]] std::string attackKind() const;
  // The tiles the hero strikes from with that attack: the weapon's range as
  // its card tells it (a bow's shots from its own range, a wand's bolts as
  // far as any shot), never past what the world allows the kind; bare
  // hands, and a bow without arrows, from the next tile.
  [[nodiscard]] std::int64_t attackReachTiles() const;
  // The wand's element, physical without one.
  [[nodiscard]] DamageElement wandElement() const;
  // The hero's own swing or shot, heard as it goes out.
  void playSwingSound(const std::string& kind) const;
  // The element a wand held in a gear slot is infused with; none for
  // anything else or a wand without one.
  [[nodiscard]] std::optional<DamageElement> wandInfusion(std::int64_t slot) const;
  // The enhance level of what the hero holds or wears in a gear slot (0 for none).
  [[nodiscard]] std::int64_t enhanceLevel(std::int64_t slot) const;
  // The lowest enhance level of the four armour pieces, 0 unless all four are worn.
  [[nodiscard]] std::int64_t fullSetEnhanceLevel() const;
  // Seconds of play, the clock of the glows.
  [[nodiscard]] double clockSeconds() const { return _clock; }
  // The phase of the gear's enhancement glow, running at the held gear's
  // pace, so a worn piece's shimmer sweeps across it every few seconds.
  [[nodiscard]] double glowPhase() const { return _glowPhase; }
  // The sprite stands where the world has the hero: after a travel, and
  // after a placement that sends no event (the root's placeHero).
  void syncFromWorld();
  // Whether the sprite stands, or is gliding, where the world has the hero.
  [[nodiscard]] bool followsWorld() const;

  // Tests look inside through these.
  // The NPC a tap walks the hero to, to talk on arrival; empty when none.
  [[nodiscard]] const std::string& pendingNpcTalk() const { return _pendingNpc; }
  // Whether the hero is still on its way to the target it was given. Once
  // there, a target stepping out of reach is followed only with the
  // player's auto-follow on.
  [[nodiscard]] bool closingIn() const { return _closingIn; }
  [[nodiscard]] const CreatureHandle& targetHandle() const { return _target; }
  [[nodiscard]] bool signReadPending() const { return _pending.has_value() && _pending->kind == TapTargetKind::sign; }
  // What the hero will use once its walk has ended, if anything.
  [[nodiscard]] std::optional<TapTarget> pendingInteraction() const { return _pending; }
  // Whether the authority has pulled the hero and its sprite still slides.
  [[nodiscard]] bool pullSliding() const { return _pullSlide.has_value(); }
  // Swings the world let nothing land of, each shown as "miss" over the target.
  [[nodiscard]] std::int64_t missesShown() const { return _missesShown; }
  // The attack kinds of the latest attacks asked for, oldest first.
  [[nodiscard]] const std::vector<std::string>& sentAttackKinds() const { return _sentAttackKinds; }
  // True while a dual wielder's second burst waits to strike.
  [[nodiscard]] bool secondBurstPending() const { return _secondBurst.has_value() && !_secondBurst->done(); }
  [[nodiscard]] std::int64_t pickupsSent() const { return _pickupsSent; }
  [[nodiscard]] const VitalsHold& vitalsHold() const { return _vitalsHold; }
  // The party members the world last named, the hero among them; empty
  // out of a party.
  [[nodiscard]] const std::vector<std::string>& partyMembers() const { return _partyMembers; }

 private:
  // A heal the hero's own hit leeched: held off the bars while its sparkles fly.
  void presentLeech(const sim::ActorHealedEvent& e);
  [[nodiscard]] std::function<std::optional<engine::Vector2>()> centreGetter() const;
  void syncActiveSummon();
  void wireStatuses();
  void wireRefusals();
  void wireSpellClock();
  // Whether a buff the spell switches is on for the hero now.
  [[nodiscard]] bool spellSwitchedOn(std::int64_t spellId) const;
  // The lasting spells only this client knows to be engaged: Extraction,
  // which the world reports as a buff event, and a laid Final Trap.
  [[nodiscard]] bool clientSpellEngaged(std::int64_t spellId) const;
  // Asks the world to let the soul go and stops showing the bond.
  void stopConsumingSoul();
  bool submitCast(std::int64_t spellId);
  bool submitCast(const sim::CastSpellIntent& cast);
  // The heals and the revive, which land on a friend: the targeted one when
  // it fits, the hero itself for a breath, else the spell waits for a tap.
  // None for every other spell.
  [[nodiscard]] SpellTargetPicks targetPicks() const;
  // The creature the friend-heal pin names: the hero when it pinned itself,
  // else the pinned member's figure in view; none otherwise.
  [[nodiscard]] Creature* pinnedFriendHealTarget() const;
  std::optional<bool> castFriendlySpell(std::int64_t spellId);
  bool castFriendlyAt(std::int64_t spellId, Creature& target);
  bool castFriendlyAtPoint(std::int64_t spellId, engine::Vector2 worldPoint);
  // The player figure under a point: the nearest centre of those whose box
  // holds it, the hero first on a tie when it is considered.
  [[nodiscard]] Creature* playerFigureAt(engine::Vector2 worldPoint, bool withHero) const;
  // The creatures within `radius` pixels of a point, nearest first.
  [[nodiscard]] std::vector<Creature*> creaturesNearestTo(engine::Vector2 point, double radius) const;
  // "miss" floated over the creature of that net id, when it is shown.
  void showMissOver(std::int64_t netId);
  // What the local world's actor holds and events do not carry: its crowd
  // control timers, the stalk focus, the deny-death immunity, the passives.
  void syncStatusesFromWorld();
  // The hero falls where it stands; the hit, when one is known, names who
  // struck it.
  void fall(const sim::ActorDamagedEvent* hit);
  // The hero's life as the world holds it: a world that put it at 0 without
  // a killing hit seen (a recovery snapshot after a lost batch, a handler
  // that failed) has it fall, and one that is not this client's raises it
  // again when it says so, as a revival the hero saw no event of.
  void followWorldLife();
  // A channel that began or changed its mark since the last frame puts its
  // beam into the world; the beam goes by itself once the channel ends.
  void followChannelBeams();
  // Death, revival and respawn end the movement crowd control.
  void clearMovementCrowdControl();
  void attackLoop(double dt);
  // Takes the monster pressed from afar as the target once the walk toward
  // it brought it near; forgets it once the walk ended short of it.
  void takePressedMonsterWhenNear();
  // Makes the monster the target the hero closes in on, and tells the world.
  void targetPressedMonster(Creature& monster);
  // Asks the world for one attack of the kind on the target; the shot of a
  // wand or bow flies once the world struck.
  std::vector<sim::SimEvent> sendAttack(const Creature& target, const std::string& kind);
  void strikeSecondBurst(const CreatureHandle& target);
  void runPendingInteraction();
  void tickSpellChannel(double dt);
  [[nodiscard]] bool reviveTargetValid(const std::string& actorId) const;
  [[nodiscard]] Creature* peerCreature(const std::string& actorId) const;
  [[nodiscard]] std::vector<HeadlessInventoryEntryView> bagView() const;
  void tickFlight(double dt);
  void tickFollowPeer(double dt);
  // Standing still on another player's tile, the hero steps to a free neighbour.
  void unstickFromRemotePlayers();
  bool stepOffTile(std::int64_t tileX, std::int64_t tileY);
  void pathTowardFollowPeer();
  void chase(const Creature& target);
  // The first step of the walk to `target` round what stands between, or
  // none when there is no way within kTargetWaySteps.
  [[nodiscard]] std::optional<std::pair<int, int>> firstStepToward(const Creature& target);
  [[nodiscard]] bool autoFollowOnAttack() const;
  void pickUpAt(std::int64_t x, std::int64_t y);
  void pickUpWhereStepsEnded();
  // The primary weapon: the main hand's, else the second hand's.
  [[nodiscard]] std::optional<std::int64_t> primaryWeapon() const;
  // The element rolled on a held item of the class, if any.
  [[nodiscard]] std::optional<std::string> heldElement(std::int64_t itemClassId) const;
  [[nodiscard]] bool spellCoolingDown(std::int64_t spellId) const;
  [[nodiscard]] bool onCamera(const Creature& c) const;
  // Another player may be targeted while the hero's PvP is on and it is
  // not of the hero's party; the world decides whether a hit lands.
  [[nodiscard]] bool mayTargetPlayer(const Creature& player) const;
  // Whether the world would refuse a blow at the target for peaceful ground:
  // the hero stands on it (only the training doll may be struck from there),
  // or the target is a player standing on it.
  [[nodiscard]] bool blowRefusedForSafeGround(const Creature& target) const;
  // Whether a swing a server answered with nothing was one the peaceful
  // ground forbids, judged by the same rule on the client's copy.
  [[nodiscard]] bool missForbiddenBySafeGround(const sim::AttackMissedEvent& miss) const;
  // Whether a swing at a player that a server answered with nothing met
  // the player's peaceful standing, which no blow outside the arena harms.
  [[nodiscard]] bool missMetPeacefulStanding(const sim::AttackMissedEvent& miss) const;

  GameWorldRoot& _root;
  CreatureManager& _manager;
  const GroundLootProjection& _loot;
  std::shared_ptr<Creature> _creature;
  CreatureHandle _target;
  bool _closingIn = false;
  // A monster pressed from too far to hold as a target, walked toward.
  CreatureHandle _pressedMonster;
  HeroStatuses _statuses;
  ClientSpellClock _spellClock;
  ConsumableCooldown _potionCooldown;
  ConsumableCooldown _runeCooldown;
  HotbarAutoCast _autoCast;
  std::function<void()> _openLootFilter;
  std::function<void()> _openInventory;
  LootFilterHoldHandler _pullLootHold;
  std::set<engine::LogicalKey> _heldKeys;
  std::weak_ptr<ProjectileLayer> _projectiles;
  std::weak_ptr<BloodStainLayer> _stains;
  // Net ids the target key walks through.
  TargetCycle<std::int64_t> _cycle;
  double _swingWait = 0;
  // The swing waiting now is a retry of one the world refused at once.
  bool _retryingSwing = false;
  double _swingSeconds = 0;
  engine::Vector2 _swingToward;
  std::int64_t _missesShown = 0;
  std::optional<DelayedCallback> _secondBurst;
  std::vector<std::string> _sentAttackKinds;
  CreatureHandle _followPeer;
  CreatureHandle _killer;
  std::optional<TapTarget> _pending;
  std::string _pendingNpc;
  std::int64_t _pendingNpcFloor = 0;
  // How many more times the walk may follow an NPC that stepped off.
  int _npcFollowsLeft = 0;
  std::optional<std::int64_t> _pendingLaunch;
  std::int64_t _pendingFloor = 0;
  InteractionPanels _panels;
  HeroFlight _flight;
  SpellChannel _channel;
  // The net ids the drain's, consume soul's and revive's beams were made
  // for (0 while none runs).
  std::int64_t _drainBeamFor = 0;
  std::int64_t _soulBeamFor = 0;
  std::int64_t _reviveBeamFor = 0;
  std::optional<EnemyPullSlideEffect> _pullSlide;
  double _followRepath = 0;
  double _clock = 0;
  double _glowPhase = 0;
  // Seconds of play that never wrap, the clock of the vitals hold.
  double _uptime = 0;
  PlayerDeathState _death;
  VitalsHold _vitalsHold;
  LeechSparkles _sparkles;
  // Lives as long as the hero: a glow that outlives it (its leech's
  // sparkles in the enhanced lighting) asks it before calling back.
  std::shared_ptr<bool> _lifeToken = std::make_shared<bool>(true);
  // The mana the hero had at the last look, to tell what a leech brought.
  std::int64_t _lastMana = 0;
  std::optional<std::int64_t> _activeSummonEntityId;
  FriendHealPin _friendHealPin;
  std::vector<std::string> _partyMembers;
  // Says who the pin now holds.
  void tellFriendHealPin();
  std::int64_t _attacksSent = 0;
  std::int64_t _pickupsSent = 0;
  // Tiles of steps that have ended or are under way, oldest first; a step
  // has ended once the next one starts or the hero stands still.
  std::vector<std::pair<std::int64_t, std::int64_t>> _steps;
};

// The marks of the hero's own buffs: the great light's pool and the blood
// aura's square under it, the shield and deny-death rings,
// haste lines, shadow-step wisps and the perseverance cross over it.
class HeroBuffPainter {
 public:
  static constexpr std::uint32_t kStoneSkinTint = 0xFF9A9A92;
  static constexpr std::uint32_t kBloodAuraArgb = 0xFFC0182E;
  static constexpr std::uint32_t kMagicShieldArgb = 0xFF60B0FF;
  static constexpr std::uint32_t kDenyDeathArgb = 0xFF8040A8;
  static constexpr std::uint32_t kHasteArgb = 0xFFFFFFFF;
  static constexpr std::uint32_t kShadowStepArgb = 0xFF3A2050;
  static constexpr std::uint32_t kPerseveranceArgb = 0xFF6CFF8A;

  // `tile` is the top-left of the hero's tile.
  static void paintUnder(engine::Canvas& canvas, const HeroStatuses& statuses, engine::Vector2 tile);
  static void paintOver(engine::Canvas& canvas, const HeroStatuses& statuses, engine::Vector2 tile, double opacity);
};

// The hero on the actor stage: its sheets while it lives, its corpse when
// it has fallen, and the reticle under its target.
class HeroSprite final : public StageActor {
 public:
  static constexpr const char* kCorpseImage = CreatureSprite::kPlayerCorpseImage;
  // A fallen player lies as a corpse, except on the arena floor and during a
  // match, where the fallen are simply gone until they rise.
  [[nodiscard]] static bool showsCorpse(std::int64_t floorId, std::int64_t hp, bool inActiveMatch);
  // The square of world pixels the full-set aura is painted in, round the figure.
  static constexpr int kAuraSize = 48;
  static constexpr std::int64_t kBodyArmourSlot = 2;

  // `look` gives the hero's look as the world holds it now (none while it
  // has no hero); the sprite dresses itself anew whenever it changes.
  HeroSprite(const Character& hero, std::shared_ptr<CharacterSheets> sheets,
             std::function<const sim::CharacterPieceAppearance*()> look = {});
  [[nodiscard]] double stageY() const override;
  [[nodiscard]] std::optional<engine::Rect> bodyRect() const override;
  void render(engine::Canvas& canvas) override;
  void setSheets(std::shared_ptr<CharacterSheets> sheets);
  [[nodiscard]] const std::shared_ptr<CharacterSheets>& sheets() const { return _sheets; }
  // The look the hero is drawn in; worn armour dresses it.
  void setAppearance(sim::CharacterPieceAppearance appearance);

 private:
  // Swaps in sheets dressed for the worn armour when it has changed; the old
  // sheets stay until the new ones are made.
  void followArmor();
  // Takes up a look the world changed (a recolour in the character panel).
  void followLook();
  // The revive's ring closing over the fallen and the leech's motes.
  void paintChannels(engine::Canvas& canvas) const;

  const Character& _hero;
  std::shared_ptr<CharacterSheets> _sheets;
  std::optional<sim::CharacterPieceAppearance> _appearance;
  std::function<const sim::CharacterPieceAppearance*()> _look;
  ArmorLayerSet _loadedArmor;
  // The look changed since the sheets were made: they are made again even
  // when the armour worn is the same.
  bool _lookChanged = false;
};

}  // namespace quill::client
