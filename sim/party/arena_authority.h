#pragma once
// Arena matches: a player, or a party of up to five, against as many bots,
// one bot per player, on the arena floor for at most 100 seconds. The side
// with somebody standing wins; when the clock runs out the players lose. The
// matches live in the world (ArenaMatchBook), the bots in its bot registry.
//
// The queries (who is in a match, who may fight whom, where a match holds its
// actors) sit below combat, which asks them; starting, running and settling a
// match make bots and grant rewards, above combat. So the one class is built
// by two libraries: arena_queries.cpp and arena_matches.cpp.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/timestamp.h"
#include "sim/map/tile_key.h"
#include "sim/protocol/messages_party.h"
#include "sim/protocol/sim_message.h"
#include "sim/world/arena_match_records.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
class PartyAuthority;
struct TravelIntent;
struct ChatIntent;

struct ArenaConstants {
  static constexpr std::int64_t kCityFloorId = 101;
  static constexpr std::int64_t kLobbyFloorId = 102;
  static constexpr std::int64_t kArenaFloorId = 103;
  static constexpr TileXY kCityExitTile{101, 107};
  static constexpr TileXY kMasterFallbackTile{101, 101};
  static constexpr std::int64_t kMasterReachTiles = 3;
  static constexpr std::int64_t kMinX = 77, kMaxX = 108, kMinY = 87, kMaxY = 109;
  static constexpr double kMatchSeconds = 100.0;
  static constexpr std::int64_t kCooldownSeconds = 3600;
  static constexpr std::size_t kMaxParticipants = 5;
  static constexpr std::int64_t kGemA = 8504, kGemB = 8505;
  static constexpr std::int64_t kNecromancerFallbackCreature = 1148;
  static constexpr const char* kArenaMasterNpcId = "arena_master";
  // Spawn rectangles: rows 97 to 99, x ascending within a row.
  [[nodiscard]] static std::vector<TileXY> teamASpawnTiles();
  [[nodiscard]] static std::vector<TileXY> teamBSpawnTiles();
};

class ArenaAuthority {
 public:
  // ---- Queries (arena_queries.cpp).
  [[nodiscard]] static const ArenaMatchRecord* activeMatchFor(const HeadlessDungeonState& world,
                                                              const std::string& actorId);
  // Outside any match the arena adds no limit; inside one only opponents of
  // the same match may fight.
  [[nodiscard]] static bool pvpPairAllowed(const std::string& a, const std::string& b,
                                           const HeadlessDungeonState& world);
  [[nodiscard]] static bool blocksMoveDestination(const HeadlessDungeonState& world, const std::string& actorId,
                                                  std::int64_t floorId, std::int64_t x, std::int64_t y);
  [[nodiscard]] static bool blocksTravel(const HeadlessDungeonState& world, const TravelIntent& intent);
  [[nodiscard]] static bool isInArenaBounds(std::int64_t floorId, std::int64_t x, std::int64_t y) noexcept;
  [[nodiscard]] static bool hideDeadBody(std::int64_t floorId, bool inActiveMatch = false) noexcept;
  [[nodiscard]] static double remainingSecondsFor(const HeadlessActor& player, Timestamp now);
  [[nodiscard]] static bool isClearCommand(std::string_view text);
  // "/arenaclear" from an administrator near the arena master clears the
  // sender's match cooldown; none when the line is not the command.
  [[nodiscard]] static std::optional<std::vector<SimEvent>> tryApplyClearCommand(const ChatIntent& intent,
                                                                                 HeadlessDungeonState& world);
  [[nodiscard]] static bool nearArenaMaster(const HeadlessActor& player);
  // After a lethal hit: an actor killed in a match stays down (no revival
  // countdown) until the match is settled.
  static void applyLethalHit(HeadlessDungeonState& world, const std::string& actorId);

  // ---- Matches (arena_matches.cpp).
  [[nodiscard]] static std::vector<SimEvent> applyStart(const StartArenaMatchIntent& intent,
                                                        HeadlessDungeonState& world, const PartyAuthority& parties);
  [[nodiscard]] static std::vector<SimEvent> tickMatches(HeadlessDungeonState& world, double dt);
  static void applyVictoryEvent(const ArenaVictoryEvent& victory, HeadlessDungeonState& world);
  // A relocation out of the arena ends the actor's match as its team's
  // defeat; a destination inside, or no match, changes nothing.
  [[nodiscard]] static std::vector<SimEvent> settleIfEscaping(const std::string& actorId, std::int64_t floorId,
                                                              std::int64_t x, std::int64_t y,
                                                              HeadlessDungeonState& world,
                                                              std::string_view reason = "warp");
  // Match bots that have fallen leave the world: the facade runs it after
  // every intent and step, so a killed bot is gone with the batch that
  // killed it (the hit itself must not remove the record it is applied to).
  [[nodiscard]] static std::vector<SimEvent> removeFallenBots(HeadlessDungeonState& world);

 private:
  static void _settleVictory(HeadlessDungeonState& world, ArenaMatchRecord& match, std::vector<SimEvent>& out);
  static void _settleDefeat(HeadlessDungeonState& world, ArenaMatchRecord& match, std::vector<SimEvent>& out,
                            std::string_view reason = "defeat", bool timedOut = false);
  static void _cleanupMatch(HeadlessDungeonState& world, ArenaMatchRecord& match, std::vector<SimEvent>& out);
  static void _despawnBots(HeadlessDungeonState& world, const ArenaMatchRecord& match, std::vector<SimEvent>& out);
  static void _removeBot(HeadlessDungeonState& world, const std::string& botId, std::vector<SimEvent>& out);
};

}  // namespace quill::sim
