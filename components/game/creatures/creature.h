#pragma once
// A world actor as the client shows it: the hero, a monster, an NPC. The
// authority decides where an actor stands and how it fares; the client
// glides it from tile to tile, runs its walk cycle, keeps its floating
// numbers and speech, and lets it fade when it dies.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "components/game/creatures/creature_statuses.h"
#include "components/game/creatures/hero_flight.h"
#include "components/game/effects/floating_texts.h"
#include "components/game/effects/hit_splash.h"
#include "engine/math/vector2.h"
#include "sim/combat/gear_auras.h"
#include "sim/map/motion_buffer.h"

namespace quill::client {

inline constexpr double kTileSize = 16;

enum class CreatureKind { monster, npc, hero, remotePlayer };

// The timers of an actor's statuses as the authority's record holds them.
struct AuthorityStatuses {
  double stun = 0;
  bool confused = false;  // the stun is a confusion
  double freeze = 0;
  double slow = 0;
  double slowFactor = CreatureStatuses::kDefaultSlowFactor;
  double snare = 0;
  double bleeding = 0;
  double burning = 0;
};

// What the authority says of an actor at one moment.
struct CreatureSnapshot {
  std::int64_t netId = 0;
  CreatureKind kind = CreatureKind::monster;
  std::int64_t creatureId = 0;
  std::string name;
  std::int64_t floorId = 0;
  double x = 0;  // world pixels, top-left of the tile
  double y = 0;
  std::int64_t hp = 1;
  std::int64_t maxHp = 1;
  bool alive = true;
  // Pixels a second; 0 takes the default walk.
  double speed = 0;
  double stunSeconds = 0;
  // The NPC's id in the content (empty for others).
  std::string npcId;
  // Another player's actor id in the world (empty for others).
  std::string peerId;
  // Present when the source holds the actor's status record (the local
  // world); a status it no longer holds ends, one the client missed starts.
  std::optional<AuthorityStatuses> statuses;
  // The way a standing figure faces, when its source says (another player's
  // pose); a step's own heading wins while it walks.
  std::optional<std::pair<int, int>> facing;
  // Another player's unique armour and rage, as the world stamped them.
  sim::GearAuras gearAuras;
  // Another player's stealth: a stalker is a faint shape, a night dasher
  // is not seen at all; neither shows a name or bar.
  bool stalk = false;
  bool nightDash = false;
  // Another player's overheal shield, in hit points.
  std::int64_t overhealShield = 0;
};

// What an actor says, over its head for a few seconds.
struct SpeechBubble {
  static constexpr double kSeconds = 4;
  // Room for the longest line the chat lets through (255 UTF-16 units, each
  // at most three bytes here), so a widened bubble shows all of it.
  static constexpr std::size_t kMaxUtf8Bytes = 255 * 3;
  std::string text;
  double remaining = kSeconds;
  // Widened by a tap to show all of a cut text; the time left stays.
  bool expanded = false;
};

// A short text over an actor (a refusal: "Inventory full"). One at a time:
// the newest replaces the one shown, so a stream of refusals cannot pile up.
struct CreatureBanner {
  static constexpr double kSeconds = 2.0;
  static constexpr double kFadeSeconds = 0.4;
  static constexpr std::size_t kMaxUtf8Bytes = 64;
  std::string text;
  double remaining = kSeconds;
  [[nodiscard]] double opacity() const {
    return remaining >= kFadeSeconds ? 1.0 : std::max(0.0, remaining / kFadeSeconds);
  }
};

class Creature {
 public:
  static constexpr double kDefaultSpeed = 32;
  static constexpr double kWalkCycleSeconds = 0.85;
  static constexpr double kWalkHoldSeconds = 0.12;
  static constexpr double kDeathFadeSeconds = 0.6;
  static constexpr double kStalkOpacity = 0.05;
  // How far another player's figure may be from its pose before it jumps there.
  static constexpr double kRemotePlayerSnapPixels = 48;

  explicit Creature(const CreatureSnapshot& snapshot);
  virtual ~Creature() = default;

  // Takes the authority's word. A move of one or two tiles glides there at
  // the actor's speed; a longer one (a teleport, a floor change) jumps.
  void applySnapshot(const CreatureSnapshot& snapshot);
  // Glides to a tile the client already knows the actor walks to (the hero's
  // accepted step), over `seconds`.
  void glideTo(engine::Vector2 target, double seconds);
  // One step of the authority's, played through the actor's playback buffer
  // (made on the first); a step that starts playback anew puts the actor
  // where the buffer draws it.
  sim::MotionSampleResult applyAuthoritativeMotionSample(const sim::AuthoritativeMotionSample& sample);
  // Plays the buffer on by `dt`; without one, the pose where the actor stands.
  sim::AuthoritativeMotionPose advanceAuthoritativeMotion(double dt);
  // Stops where it is drawn and drops the playback buffer.
  void clearMovementState();
  void snapTo(engine::Vector2 position);
  void setFloorId(std::int64_t floorId) { _floorId = floorId; }
  // Turns the actor without a step (a leap faces where it lands).
  void faceTowards(int dx, int dy) { setDirection(dx, dy); }
  virtual void update(double dt);

  // Another player thrown into the air by its spell, as its effect record
  // tells: a leap carries the figure from `from` to `to` in an arc, a hop
  // lifts it in place at `at` and runs `onLanded` once when it comes down.
  // While the arc plays, the authority's word on where the player stands is
  // kept and taken once it lands; a new arc replaces the one in the air.
  void playLeapArc(engine::Vector2 from, engine::Vector2 to);
  void playHopArc(engine::Vector2 at, std::function<void()> onLanded = {});
  // How far the body is drawn above its place by the arc; 0 on the ground.
  [[nodiscard]] double jumpHeight() const { return _arc.height(); }

  void beginDeath();
  void revive(std::int64_t hp, std::int64_t maxHp);
  void setVitals(std::int64_t hp, std::int64_t maxHp);
  void say(std::string text);
  // Shows a banner over the actor; an empty text shows nothing.
  void showBanner(std::string text);

  [[nodiscard]] std::int64_t netId() const { return _netId; }
  [[nodiscard]] CreatureKind kind() const { return _kind; }
  [[nodiscard]] std::int64_t creatureId() const { return _creatureId; }
  [[nodiscard]] const std::string& name() const { return _name; }
  // The name over the figure: a monster's or an NPC's in the interface
  // language, as its content names it where the language has no word for
  // it; a player's own name as the player chose it.
  [[nodiscard]] std::string nameplateText() const;
  [[nodiscard]] const std::string& npcId() const { return _npcId; }
  [[nodiscard]] const std::string& peerId() const { return _peerId; }
  [[nodiscard]] const sim::GearAuras& gearAuras() const { return _gearAuras; }
  // Another player stalking or night-dashing: its overhead name, bar and
  // speech are not drawn.
  [[nodiscard]] bool stealthed() const { return _stalk || _nightDash; }
  // A night-dashing player is not drawn at all.
  [[nodiscard]] bool unseen() const { return _nightDash; }
  [[nodiscard]] std::int64_t floorId() const { return _floorId; }
  [[nodiscard]] std::int64_t hp() const { return _hp; }
  // Hit points of an overheal shield laid over the actor's health; 0 without one.
  void setOverhealShield(std::int64_t shield) { _overhealShield = shield > 0 ? shield : 0; }
  [[nodiscard]] std::int64_t overhealShield() const { return _overhealShield; }
  [[nodiscard]] std::int64_t maxHp() const { return _maxHp; }
  [[nodiscard]] bool alive() const { return _alive; }
  // Dead and its fade has run out: the manager drops it.
  [[nodiscard]] bool finishedDying() const { return !_alive && _deathSeconds >= kDeathFadeSeconds; }
  [[nodiscard]] double opacity() const;
  [[nodiscard]] double stunSeconds() const { return _statuses.stunTimer(); }

  // Crowd control and damage over time as the authority reported them. None
  // of them takes hold on a creature that is dead or out of health.
  [[nodiscard]] const CreatureStatuses& statuses() const { return _statuses; }
  void applyStun(double seconds);
  void applyConfusionStun(double seconds);
  void applyResolvedStun(double seconds, bool confusion = false);
  void applyFreeze(double seconds);
  void applySlow(double seconds, double factor = CreatureStatuses::kDefaultSlowFactor);
  void applySnare(double seconds);
  void applyBleeding(double seconds);
  void applyBurning(double seconds);
  void clearStun() { _statuses.clearStun(); }
  void clearBleeding() { _statuses.clearBleeding(); }
  void clearCrowdControl() { _statuses.clearCrowdControl(); }
  // The hero's passives shorten every incoming stun, freeze and confusion
  // before the creature's own reduction, never below a tenth of a second.
  void setPassiveStunReductionPercent(double percent) { _passiveStunReductionPercent = percent; }
  [[nodiscard]] double effectiveIncomingStunDuration(double seconds) const;
  // The sprite's own opacity (stealth), apart from the death fade.
  void setPaintOpacity(double opacity);

  // The drawn top-left position (world pixels) and the tile it stands on.
  [[nodiscard]] engine::Vector2 position() const { return _position; }
  [[nodiscard]] engine::Vector2 target() const { return _to; }
  [[nodiscard]] std::int64_t tileX() const;
  [[nodiscard]] std::int64_t tileY() const;
  [[nodiscard]] bool moving() const { return _motion ? _motionMoving : _glide < 1; }
  // The heading of the latest step, each part -1, 0 or 1; a purely vertical
  // step keeps the last horizontal facing.
  [[nodiscard]] int directionX() const { return _dirX; }
  [[nodiscard]] int directionY() const { return _dirY; }
  [[nodiscard]] bool faceLeft() const { return _dirX < 0 || (_dirX == 0 && _facingX < 0); }
  // The walk cycle's frame out of `frames` (0 standing); frame 0 when still.
  [[nodiscard]] int walkFrame(int frames) const;
  [[nodiscard]] double walkProgress() const { return _walkProgress; }

  [[nodiscard]] DamageNumbers& numbers() { return _numbers; }
  [[nodiscard]] const DamageNumbers& numbers() const { return _numbers; }
  // The blood each hit throws over the creature, drawn over its body.
  [[nodiscard]] HitSplashes& splashes() { return _splashes; }
  [[nodiscard]] const HitSplashes& splashes() const { return _splashes; }
  // A hit the creature takes: its number, and a splash while it lives.
  void showHit(DamageAnimation number);
  // The hero's gains (experience, coins, levels); empty for every other actor.
  [[nodiscard]] HeroFloatingTexts& heroTexts() { return _heroTexts; }
  [[nodiscard]] const HeroFloatingTexts& heroTexts() const { return _heroTexts; }
  [[nodiscard]] const std::optional<SpeechBubble>& speech() const { return _speech; }
  // A tap on the bubble, drawn cut or whole: a cut one widens to its whole
  // text, any other goes away. False when there is no bubble to tap, so
  // the tap goes on.
  bool tapSpeech(bool drawnCut);
  [[nodiscard]] const std::optional<CreatureBanner>& banner() const { return _banner; }
  // The world pixels of the feet, for the row-sorted stage.
  [[nodiscard]] double feetY() const { return _position.y + kTileSize; }

  // Tests look inside through these.
  // A step plays, a coast runs or a correction has not yet faded.
  [[nodiscard]] bool authoritativeMotionActive() const;
  [[nodiscard]] bool hasAuthoritativeMotion() const { return _motion.has_value(); }

 protected:
  void setDirection(int dx, int dy);

 public:
  // Takes the presence of each status from the authority's record: one it
  // no longer holds ends, one the client missed starts.
  void reconcileStatuses(const AuthorityStatuses& authority);

 private:
  // Another player's stalk, night dash and shield, from its snapshot.
  void applyStealth(const CreatureSnapshot& s);
  // The arc came down: the figure stands where it landed, then goes where
  // the authority put it meanwhile.
  void landArc();
  std::int64_t _netId;
  CreatureKind _kind;
  std::int64_t _creatureId;
  std::string _name;
  std::string _npcId;
  std::string _peerId;
  sim::GearAuras _gearAuras;
  bool _stalk = false;
  bool _nightDash = false;
  std::int64_t _floorId;
  std::int64_t _hp;
  std::int64_t _maxHp;
  std::int64_t _overhealShield = 0;
  bool _alive;
  double _speed;
  CreatureStatuses _statuses;
  double _passiveStunReductionPercent = 0;
  double _paintOpacity = 1;
  double _deathSeconds = 0;

  engine::Vector2 _position;
  engine::Vector2 _from;
  engine::Vector2 _to;
  double _glide = 1;
  double _glideSeconds = 0;
  // The authority's one-tile steps played back smoothly when they come in
  // bursts (a server's batches); made on the first step, dropped by a jump,
  // a snap or a glide the client predicted.
  std::optional<sim::AuthoritativeMotionBuffer> _motion;
  // A hop or leap in the air, and where the authority put the actor while it flew.
  HeroFlight _arc;
  std::optional<engine::Vector2> _afterArc;
  bool _motionMoving = false;
  int _dirX = 0;
  int _dirY = 0;
  int _facingX = 0;
  double _walkProgress = 0;  // 0..1 of one cycle
  double _walkHold = 0;

  DamageNumbers _numbers;
  HitSplashes _splashes;
  HeroFloatingTexts _heroTexts;
  std::optional<SpeechBubble> _speech;
  std::optional<CreatureBanner> _banner;
};

// The overhead health ramp: green at full health through yellow at half
// health and red to black.
[[nodiscard]] double combatHpHudRatio(std::int64_t hp, std::int64_t maxHp);
[[nodiscard]] std::uint32_t interpolateHpColor(double ratio);
[[nodiscard]] inline std::uint32_t combatHpHudColor(std::int64_t hp, std::int64_t maxHp) {
  return interpolateHpColor(combatHpHudRatio(hp, maxHp));
}

// Chebyshev distance in tiles, the measure of talk and combat range.
[[nodiscard]] std::int64_t chebyshevTiles(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by);
// The hero may talk to an NPC up to three tiles away, diagonals included.
[[nodiscard]] bool npcWithinTalkRange(std::int64_t heroX, std::int64_t heroY, std::int64_t npcX, std::int64_t npcY);

}  // namespace quill::client
