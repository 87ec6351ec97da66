#pragma once
// The limits and small helpers the parts of SimShard share: how far a player
// sees, how often sheets and poses go out, what a request costs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "sim/combat/combat_sheet_rules.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/wire_json.h"
#include "sim/server/chat_authority.h"
#include "sim/server/viewer_move_budget.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim::sim_shard_detail {


using wire::Json;

inline constexpr double kCombatStateIntervalSeconds = 0.25;
// Each player's combat sheet is looked at once in this many steps (a second),
// a share of the players each step.
inline constexpr std::int64_t kSheetEverySteps = 20;
// Idle trades are dropped at a five-minute mark; a second late is soon enough.
inline constexpr double kTradeExpiryIntervalSeconds = 1.0;
// What a snapshot, a save or a friendship request spends of the connection's
// tokens: each costs the server far more than an intent (a snapshot is the
// player's whole view, a save a store write), and a client asks for one after
// a gap, a reconnect, a floor change or a save, never many a second.
inline constexpr double kRequestTokens = 10;
// A leave saves the sheet and tells everyone near; a crowd that drops at once
// (a network blip) would otherwise all leave in one step and stall the world
// for seconds. The rest leave on the next steps, oldest first.
inline constexpr std::size_t kMaxLeavesPerStep = 4;
// How far a player sees the moves of others, in tiles. An online client draws
// a square of at most 20 tiles a side around its hero, whatever its zoom, so
// nothing past 10 tiles of the drawn hero is ever on its screen. The drawn
// hero may be a tile ahead of the hero's tile here (the client walks before
// the answer), which may be a tile ahead of where the last step left it (the
// place delivery reads): 2 tiles more, so a peer walking in is sent before it
// can show. Moves are most of what a player is sent, and they grow with the
// square of this.
inline constexpr std::int64_t kOnlineVisionHalfTiles = 10;
inline constexpr std::int64_t kViewTiles = kOnlineVisionHalfTiles + 2;
// A player a client holds is told left only once this many tiles past the
// view's edge: a crowd walking to and fro across the edge was introduced
// and told left again and again, which was most of what a crowded step
// did and a good share of what its clients were sent. Two players each
// pacing four tiles to and fro swing eight tiles apart; at four tiles a
// spread crowd was introduced to each viewer every other second, its
// arrival, travel and pose re-sent for a figure that was never drawn.
inline constexpr std::int64_t kKeepTiles = 8;
inline constexpr std::int64_t kKeptTiles = kViewTiles + kKeepTiles;
// Monsters are sent to the players whose view point is within this many
// tiles; a player's view point follows it in jumps of kViewStepTiles, so
// everything within kViewTiles of where it stands is always current.
inline constexpr std::int64_t kViewStepTiles = 8;
inline constexpr std::int64_t kMonsterViewTiles = kViewTiles + kViewStepTiles;
// The walks of players past the near ring reach a viewer held: each
// player's latest, at most once a second, and four a second for the whole
// view (a quiet view gets a burst of ten at once), the longest held first
// once past a second and a half, then the nearest. The players at the edge
// of a view are most of what its client is written, and a figure there is
// drawn well enough from its latest walk; the few a second bound what a
// crowd of any size costs each viewer.
inline constexpr ViewerMoveBudget::Limits kMoveBudgetLimits{.nearTiles = 6,
                                                     .farPerStep = 1,
                                                     .farIntervalSteps = 20,
                                                     .longestHoldSteps = 30,
                                                     .farBurst = 10,
                                                     .farRefillSteps = 5};
// A pose changes a figure's facing, walking flag and standing, which a
// viewer reads well enough from afar a few seconds late, the latest one;
// poses are much of a crowd's traffic. Held ones are looked at every few
// steps (a share of the viewers each step), one a second for the whole
// view, the longest held first once past twenty seconds, so a crowd's
// poses reach each viewer at a bounded pace and each player's latest in
// its turn.
inline constexpr std::int64_t kPoseReleaseEverySteps = 5;
inline constexpr ViewerMoveBudget::Limits kPoseBudgetLimits{.nearTiles = 6,
                                                     .farPerStep = 1,
                                                     .farIntervalSteps = 60,
                                                     .longestHoldSteps = 400,
                                                     .farBurst = 5,
                                                     .farRefillSteps = 4 * kPoseReleaseEverySteps};
// The near ring holds about this many other players: in a crowd it shrinks
// (never under kNearRingMinTiles, the players a step off, whose every
// move a walking client needs to keep off their tiles), measured again every few steps.
inline constexpr std::size_t kNearRingPlayers = 6;
inline constexpr std::int64_t kNearRingMinTiles = 1;
inline constexpr std::int64_t kNearRingEverySteps = 10;
inline constexpr std::string_view kErrorWorldClosing = "this world is closing; choose another";
inline constexpr double kInactivityWarningSeconds = 60;
inline constexpr std::string_view kInactivityWarning = "You will be kicked for inactivity in 1 minute unless you move.";

// The warning says the time the player really has: a minute where the
// limit leaves one, else the seconds left when it goes out.
inline std::string inactivityWarning(double secondsLeft) {
  const auto whole = static_cast<std::int64_t>(std::ceil(std::max(0.0, secondsLeft) - 1e-6));
  if (whole == static_cast<std::int64_t>(kInactivityWarningSeconds)) return std::string(kInactivityWarning);
  return "You will be kicked for inactivity in " + std::to_string(std::max<std::int64_t>(whole, 1)) +
         " seconds unless you move.";
}

inline std::string joinInner(const std::vector<const std::string*>& parts) {
  std::string out;
  std::size_t n = 0;
  for (const std::string* p : parts) n += p->size() + 1;
  out.reserve(n);
  for (const std::string* p : parts) {
    if (!out.empty()) out += ',';
    out += *p;
  }
  return out;
}

inline ChatAuthority::Position positionOf(const HeadlessActor& a) {
  return {a.id, a.floorId, a.x, a.y};
}

inline std::int64_t tileOfPixel(double px) {
  return static_cast<std::int64_t>(std::floor(px / 16.0));
}

inline std::int64_t chebyshev(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
  return std::max(std::llabs(ax - bx), std::llabs(ay - by));
}

// What the others are shown of a player's combat sheet: the world's figures.
// Its regeneration and how far it is into a skill's next level are its own:
// the progress moves with every blow, and would send the sheet to everyone
// near all through a fight.
inline CombatStateEvent publicSheetOf(const HeadlessDungeonState& world, const HeadlessActor& a) {
  CombatStateEvent sheet = CombatSheetAuthority::combatStateEventFor(world, a);
  sheet.proficiencyProgress = {};
  sheet.regenHpPercentPerTick = 0;
  sheet.regenManaPercentPerTick = 0;
  sheet.regenHpPerTick = 0;
  sheet.regenManaPerTick = 0;
  return sheet;
}

// Whether two sheets differ in nothing but the mana of the moment: that
// reaches the viewers with the hits, heals and casts that move it.
inline bool sameStanding(CombatStateEvent a, const CombatStateEvent& b) {
  a.mana = b.mana;
  return a == b;
}

}  // namespace quill::sim::sim_shard_detail
