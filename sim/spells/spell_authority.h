/*
 * Declares the cast of a spell and the routines it fans out to, all static and handed the world
 * and the rule ports through a SpellContext. applyCastSpell is the way in: it refuses through
 * _rejected, ends a spell that is on, or pays and calls _applyEffects, then puts the
 * _acceptedEvent ahead of the events the effect returned. The classes keep no state of their own;
 * what outlasts a call sits on the actor or in the world. Delayed impacts, such as those of 9050
 * and 9069, are queued with GroundSlamAuthority and produce their events in a later tick, not in
 * the answer to the cast.
 */
#pragma once
// The authoritative cast: validation (gate, targets, range, line of effect),
// payment, the effect of every spell id, and the answer event. Also the
// attack routines that every damaging spell ends in, the chains, the moves of
// pull and push, and the support effects.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/map/tile_key.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/sim_message.h"
#include "sim/spells/spell_rule_ports.h"
#include "sim/world/spell_world_state.h"

namespace quill::sim {

// Used here only by reference or pointer, so a source file that reads their members has to include
// their headers itself.
class HeadlessActor;
class HeadlessDungeonState;
struct ActorSnapshot;
struct HeadlessMonsterSnapshot;

// The world a rule runs on and the rule families it asks.
struct SpellContext {
  // Both are references: a copied context still acts on the same world and ports, and both must
  // outlive the call it is passed to.
  HeadlessDungeonState& world;
  SpellRulePorts& ports;
};

// A point in pixels, unlike TileXY, which holds tiles. By the rule of creatureTile, x = 40 lies in
// tile 2 (40 / 16 = 2.5, truncated).
struct SpellCenter {
  std::int64_t floorId = 0;
  double x = 0;  // world pixels
  double y = 0;
};

// Each flag is off unless a caller sets it; the attackSingle calls in _applyEffects set none.
struct SingleAttackOptions {
  bool chainHop = false;
  bool followUp = false;
  bool skipCasterReach = false;
};

// _applyEffects passes no options, so the area spells it starts run with both flags off and a
// parent scale of 1.0.
struct AreaAttackOptions {
  bool anchoredCenter = false;
  bool followUp = false;
  double parentAreaScale = 1.0;
};

// Either id can be unset and has to be tested before it is read. The tile is a stored copy, so it
// does not follow a victim that moves after the record was made.
struct InfernoVictim {
  std::optional<std::string> actorId;
  std::optional<std::int64_t> entityId;
  std::int64_t tileX = 0;
  std::int64_t tileY = 0;
};

// Centres and targets farther than this many tiles from the caster are never
// walked toward, whatever the floor's size.
inline constexpr std::int64_t kMaxSpellReachTiles = 64;

// No magic wall on either end and a clear projectile line between.
[[nodiscard]] bool hostileSpellLineClear(const HeadlessDungeonState& world, std::int64_t floorId, std::int64_t x0,
                                         std::int64_t y0, std::int64_t x1, std::int64_t y1);
// Chebyshev tile distance without overflow.
[[nodiscard]] std::int64_t chebyshevTileDistance(std::int64_t ax, std::int64_t ay, std::int64_t bx,
                                                 std::int64_t by) noexcept;
// The tile of a creature: its pixel position / 16, truncated.
[[nodiscard]] std::int64_t creatureTile(double pixel) noexcept;

// The methods with a leading underscore are public as well, but they lean on checks made by
// applyCastSpell; calling one directly skips the gate, the pre-validators and the payment.
class SpellAuthority {
 public:
  // ---- The cast.
  [[nodiscard]] static std::vector<SimEvent> applyCastSpell(SpellContext ctx, const CastSpellIntent& intent,
                                                            HeadlessActor* actor = nullptr);
  // Expects a cast that is already validated and paid for. The landing is read only for 9049, and
  // it is worked out before payment so that the leap uses the tile chosen then.
  [[nodiscard]] static std::vector<SimEvent> _applyEffects(SpellContext ctx, const CastSpellIntent& intent,
                                                           HeadlessActor& actor, std::optional<TileXY> landing);
  // Reached only when the gate answered toggleOff. 9059 and 9072 never get here from
  // applyCastSpell, which hands them to the ports instead.
  [[nodiscard]] static std::vector<SimEvent> _applyToggleOff(SpellContext ctx, const CastSpellIntent& intent,
                                                             HeadlessActor& actor);
  // Reads the actor as it stands at the call, so it has to follow the state changes it reports.
  // The optional tile fills the destination fields and leaves them untouched when empty.
  [[nodiscard]] static SpellCastEvent _acceptedEvent(SpellContext ctx, const CastSpellIntent& intent,
                                                     const HeadlessActor& actor, std::optional<TileXY> to = {});
  // Works without an actor too: a null pointer leads to a lookup by the intent's actor id, and a
  // failed lookup to fallback numbers in the event.
  [[nodiscard]] static std::vector<SimEvent> _rejected(SpellContext ctx, const CastSpellIntent& intent,
                                                       const std::string& reason, const HeadlessActor* actor = nullptr);
  // Gives an event only when stone skin changes along with the switch; otherwise the list is
  // empty.
  [[nodiscard]] static std::vector<SimEvent> setPerseverance(SpellContext ctx, HeadlessActor& actor, bool on);

  // ---- Targets, range and line of effect.
  [[nodiscard]] static std::int64_t spellRange(std::int64_t spellId, std::int64_t fallback);
  // Asks about a bare tile, while _inSpellRange asks about an actor's snapshot; both look the
  // caster up by id.
  [[nodiscard]] static bool _inSpellRangeToTile(SpellContext ctx, const std::string& casterId, std::int64_t floorId,
                                                std::int64_t x, std::int64_t y, std::int64_t spellId);
  [[nodiscard]] static bool _inSpellRange(SpellContext ctx, const std::string& casterId, const ActorSnapshot& target,
                                          std::int64_t spellId);
  // Gets no context, so the caller has to supply both floors and both positions.
  [[nodiscard]] static bool _spellTargetInRange(std::int64_t casterFloor, std::int64_t spellId,
                                                std::int64_t targetFloor, double cx, double cy, double tx, double ty);
  // The refusal of the first failing pre-validator of the early group
  // (consume soul, life drain) or of the late group, or none.
  [[nodiscard]] static std::optional<std::vector<SimEvent>> _preValidateEarly(SpellContext ctx,
                                                                              const CastSpellIntent& intent,
                                                                              const HeadlessActor& caster);
  // Asked after the toggle-off branch and before payment: switching a spell off does not depend on
  // it, and a refusal costs no mana.
  [[nodiscard]] static std::optional<std::vector<SimEvent>> _preValidateLate(SpellContext ctx,
                                                                             const CastSpellIntent& intent,
                                                                             const HeadlessActor& caster);
  // An empty result means there is no centre to work with, so test it before reading.
  [[nodiscard]] static std::optional<SpellCenter> _spellCenter(SpellContext ctx, const CastSpellIntent& intent,
                                                               bool anchored = false);
  [[nodiscard]] static std::optional<TileXY> _resolvedProjectileImpactCenterTile(SpellContext ctx,
                                                                                 const CastSpellIntent& intent);
  // Its result becomes the destination in the accepted event. applyCastSpell passes both the leap
  // landing, set only for 9049, and the projectile impact tile.
  [[nodiscard]] static std::optional<TileXY> _castDestinationTile(SpellContext ctx, const CastSpellIntent& intent,
                                                                  std::optional<TileXY> landing,
                                                                  std::optional<TileXY> impact);

  // ---- Attacks.
  [[nodiscard]] static std::vector<SimEvent> attackSingle(SpellContext ctx, const CastSpellIntent& intent,
                                                          SingleAttackOptions options = {});
  [[nodiscard]] static std::vector<SimEvent> attackArea(SpellContext ctx, const CastSpellIntent& intent,
                                                        AreaAttackOptions options = {});
  [[nodiscard]] static double _areaDamageScaleForTarget(SpellContext ctx, std::int64_t radius,
                                                        const HeadlessActor* caster, std::int64_t centerX,
                                                        std::int64_t centerY, const CastSpellIntent& intent,
                                                        std::int64_t victimX, std::int64_t victimY,
                                                        const std::optional<std::string>& hitActorId,
                                                        std::optional<std::int64_t> hitEntityId);
  // For 9069 this is settled at the cast and written into the queued intent, so the later impact
  // carries an element already decided.
  [[nodiscard]] static std::string _authoritativeElement(const CastSpellIntent& intent);
  [[nodiscard]] static std::int64_t areaRadiusFor(SpellContext ctx, std::int64_t spellId, const HeadlessActor* caster);

  // ---- Chains.
  [[nodiscard]] static std::vector<SimEvent> _attackChain(SpellContext ctx, const CastSpellIntent& intent);
  // The visited list is read-only here, so the caller has to add each victim before asking for the
  // next hop, or the same one can be found again. hopX and hopY are out parameters beside the
  // returned hop.
  [[nodiscard]] static std::optional<ChainLightningHop> _nearestUnvisitedChainHop(
      SpellContext ctx, std::int64_t floorId, std::int64_t hopRange, const std::string& casterId,
      const std::vector<std::string>& visited, double fromX, double fromY, double* hopX, double* hopY);
  [[nodiscard]] static std::vector<SimEvent> _applyInfernoAftereffects(SpellContext ctx, const CastSpellIntent& intent,
                                                                       const std::vector<InfernoVictim>& victims);

  // ---- Pull and push.
  [[nodiscard]] static std::vector<SimEvent> applyKnockback(SpellContext ctx, const CastSpellIntent& intent, bool push);
  // The push flag gives the direction, as in applyKnockback: 9051 passes false and pulls, 9052
  // passes true and pushes.
  [[nodiscard]] static std::vector<SimEvent> _knockback(SpellContext ctx, const CastSpellIntent& intent,
                                                        HeadlessActor& caster, bool push);

  // ---- Taunts and cleansing.
  static void _challenge(SpellContext ctx, const CastSpellIntent& intent, HeadlessActor& caster);
  // Does nothing and returns an empty list unless the ports say that this caster's pull also
  // challenges.
  [[nodiscard]] static std::vector<SimEvent> _challengeWithPull(SpellContext ctx, HeadlessActor& caster);
  static void _clearCrowdControl(SpellContext ctx, const std::string& actorId);

  // ---- Delayed effects.
  [[nodiscard]] static std::vector<SimEvent> _leap(SpellContext ctx, const CastSpellIntent& intent,
                                                   HeadlessActor& caster, std::optional<TileXY> landing);
  // First of two steps: this picks the tile aimed at, and _resolveLeapLanding turns it into the
  // tile landed on. Either can come back empty, and _leap then receives an empty landing.
  [[nodiscard]] static std::optional<TileXY> _leapTargetTile(SpellContext ctx, const CastSpellIntent& intent);
  [[nodiscard]] static std::optional<TileXY> _resolveLeapLanding(SpellContext ctx, const CastSpellIntent& intent,
                                                                 TileXY target);
  [[nodiscard]] static std::vector<SimEvent> leapStrike(SpellContext ctx, const CastSpellIntent& intent);
  [[nodiscard]] static std::vector<SimEvent> _leapLandingSplash(SpellContext ctx, const CastSpellIntent& intent);
  // Returns nothing because the cast itself has no hits to report; _applyEffects answers 9058 with
  // an empty effect list.
  static void _queueRainOfArrowsImpacts(SpellContext ctx, const CastSpellIntent& intent);
  static void _queueArrowSpellImpact(SpellContext ctx, const CastSpellIntent& intent);
  // Called for 9004 and 9024 after their immediate attack has been resolved, so the first hit
  // comes before the collapse is queued.
  static void _queuePortalCollapse(SpellContext ctx, const CastSpellIntent& intent);

  // ---- Heals and support.
  [[nodiscard]] static std::int64_t _lightHealAmount(std::int64_t level, std::int64_t spellId);
  [[nodiscard]] static std::int64_t _friendHealAmount(SpellContext ctx, const HeadlessActor& caster);
  [[nodiscard]] static std::vector<SimEvent> _healSelf(SpellContext ctx, const CastSpellIntent& intent,
                                                       HeadlessActor& caster);
  [[nodiscard]] static std::vector<SimEvent> _healTarget(SpellContext ctx, const CastSpellIntent& intent,
                                                         HeadlessActor& caster);
  [[nodiscard]] static std::vector<SimEvent> _breathOfForest(SpellContext ctx, const CastSpellIntent& intent,
                                                             HeadlessActor& caster);
  [[nodiscard]] static std::vector<SimEvent> _revive(SpellContext ctx, const CastSpellIntent& intent);
  static void _wildGrowth(SpellContext ctx, const CastSpellIntent& intent, HeadlessActor& caster);
  static void _magicWall(SpellContext ctx, const CastSpellIntent& intent, HeadlessActor& caster);
  static void _groundField(SpellContext ctx, const CastSpellIntent& intent, HeadlessActor& caster);
  static void _stampForceOfNatureThorns(SpellContext ctx, const CastSpellIntent& intent, HeadlessActor& caster);
  // Gets neither world nor ports, so all it has to work on is the intent and the caster.
  static void _applyTimedBuff(const CastSpellIntent& intent, HeadlessActor& caster);
  static void _applyHasteEot(const CastSpellIntent& intent, HeadlessActor& caster);
  // Called by 9032 once the caster's night dash timer is set, so it sees the dash as already
  // running.
  [[nodiscard]] static std::vector<SimEvent> _smokeBomb(SpellContext ctx, const CastSpellIntent& intent,
                                                        HeadlessActor& caster);
  // Shared by 9053, 9070 and 9071, which it can tell apart only by the spell id in the intent.
  [[nodiscard]] static std::vector<SimEvent> _conjureAmmo(SpellContext ctx, const CastSpellIntent& intent);
};

// The delayed impacts of a world.
class GroundSlamAuthority {
 public:
  // The queued intent has to carry whatever the impact needs, because the caster may have moved or
  // changed by the time it resolves.
  static void queue(HeadlessDungeonState& world, const CastSpellIntent& intent, double delaySeconds);
  static void queueRepeating(HeadlessDungeonState& world, const CastSpellIntent& intent, std::int64_t repeatCount,
                             double intervalSeconds, double firstDelaySeconds);
  // Takes the hops by value, so a caller that is done with its list can move it in.
  static void queueChainLightning(HeadlessDungeonState& world, const CastSpellIntent& intent,
                                  std::vector<ChainLightningHop> hops, double firstDelaySeconds,
                                  double hopIntervalSeconds);
  // Ages every pending impact and resolves the due ones in queueing order. An
  // impact whose resolution fails is dropped and recorded as a fault of its
  // caster; the impacts due after it still resolve.
  [[nodiscard]] static std::vector<SimEvent> tick(SpellContext ctx, double dt);
};

}  // namespace quill::sim
