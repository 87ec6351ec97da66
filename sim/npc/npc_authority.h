#pragma once
// The simulation's rules for NPCs: every catalog NPC stands in the world on
// its tile, a player asks to talk to one and is accepted or refused, and an
// accepted talk grants 45 seconds of use of the NPC's service, renewed while
// the player stays within talk range. Present NPCs step about their home
// tile now and then. Shops, waygates, quest masters and
// quest givers ask here whether an actor may use an NPC now.
#include <optional>
#include <string>
#include <vector>

#include "sim/npc/npc_catalog.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
struct HeadlessNpcSnapshot;
struct InteractNpcIntent;

class NpcAuthority {
 public:
  static constexpr double kGrantSeconds = 45.0;
  static constexpr double kDuplicateWindowSeconds = 8.0;
  // A step is followed by this long of rest; a refused one is tried again
  // after kRetrySeconds.
  static constexpr double kStepRestSeconds = 5.0;
  static constexpr double kRetrySeconds = 3.0;
  // Pixels a second of a walking NPC's glide, as its snapshot tells it.
  static constexpr double kWalkSpeed = 32.0;

  // Registers every catalog NPC the world has not got yet and claims the
  // tile of each present one. Safe to call again.
  static void ensureCatalogRegistered(HeadlessDungeonState& world);
  // One NpcInteractAcceptedEvent or NpcInteractRejectedEvent.
  [[nodiscard]] static std::vector<SimEvent> applyInteract(const InteractNpcIntent& intent,
                                                           HeadlessDungeonState& world);
  // Walks the present NPCs a tile at a time around their home tiles, then
  // ticks the grants; the snapshots of the NPCs that stepped.
  [[nodiscard]] static std::vector<SimEvent> tick(HeadlessDungeonState& world, double seconds);
  // Renews the grants of actors within range and runs down the others.
  static void tickGrants(HeadlessDungeonState& world, double seconds);

  [[nodiscard]] static bool actorInRangeOf(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                           const std::string& npcId);
  [[nodiscard]] static bool actorMayUseNpc(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                           const std::string& npcId);
  [[nodiscard]] static bool actorMayUseCapability(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                                  NpcCapability capability);
  // "ulf" stands for every merchant; any other vendor is refused.
  [[nodiscard]] static bool actorMayUseVendor(const HeadlessDungeonState& world, const HeadlessActor& actor,
                                              const std::string& vendorId);
  // Standing snapshots of every present NPC, whatever its floor.
  [[nodiscard]] static std::vector<SimEvent> baselineNpcSnapshots(const HeadlessDungeonState& world);
  // The standing snapshot of one NPC as it stands now; none for one out of
  // season (it stands nowhere).
  [[nodiscard]] static std::optional<NpcSnapshotEvent> standingSnapshotOf(const HeadlessDungeonState& world,
                                                                          const HeadlessNpcSnapshot& npc);
  // Standing snapshots of the present NPCs on the actor's floor.
  [[nodiscard]] static std::vector<SimEvent> interestSnapshotsForActor(const HeadlessDungeonState& world,
                                                                       const std::string& actorId);
};

}  // namespace quill::sim
