#pragma once
// Parties: invitations, membership and the lead, one authority per world
// simulation. Its state lives here, not in the world, and is never saved; the
// world only supplies the actors. It also says who belongs together (the
// world asks through PartyMembership), splits a kill's experience evenly over
// a party, and parses the party chat commands the client's chat types.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sim/core/ordered_map.h"
#include "sim/protocol/messages_party.h"
#include "sim/protocol/sim_message.h"
#include "sim/world/indexed_ordered_map.h"
#include "sim/world/party_membership.h"

namespace quill::sim {

class HeadlessDungeonState;

struct Party {
  std::string partyId;
  std::string leaderActorId;
  // The leader first, then members in the order they joined.
  std::vector<std::string> memberIds;
  [[nodiscard]] bool contains(const std::string& actorId) const;
};

struct PartyInvite {
  std::string fromActorId;
  std::string toActorId;
};

// Experience by actor id, in the order the kill rules credited it.
using ExperienceShares = OrderedMap<std::string, std::int64_t>;

class PartyRules {
 public:
  static constexpr std::size_t kMaxMembers = 5;
  // Recipients within this many tiles (Chebyshev) of a contributor share.
  static constexpr std::int64_t kNearbyTiles = 5;
  // The total over the recipients in their order: the rounding remainder
  // goes one by one to the first; a recipient whose share is 0 gets no entry.
  [[nodiscard]] static ExperienceShares splitExperienceEvenly(std::int64_t total,
                                                              const std::vector<std::string>& recipients);
};

class PartyAuthority final : public PartyMembership {
 public:
  [[nodiscard]] std::vector<SimEvent> applyInvite(const InvitePartyIntent& intent, const HeadlessDungeonState& world);
  [[nodiscard]] std::vector<SimEvent> applyAccept(const AcceptPartyInviteIntent& intent,
                                                  const HeadlessDungeonState& world);
  [[nodiscard]] std::vector<SimEvent> applyDecline(const DeclinePartyInviteIntent& intent,
                                                   const HeadlessDungeonState& world);
  [[nodiscard]] std::vector<SimEvent> applyLeave(const LeavePartyIntent& intent, const HeadlessDungeonState& world);
  [[nodiscard]] std::vector<SimEvent> applyKick(const KickPartyMemberIntent& intent, const HeadlessDungeonState& world);
  [[nodiscard]] std::vector<SimEvent> applyRequestState(const RequestPartyStateIntent& intent,
                                                        const HeadlessDungeonState& world) const;
  // When a player's last connection goes: its invitations go, and it leaves
  // its party silently when it has none.
  [[nodiscard]] std::vector<SimEvent> detachActor(const std::string& actorId, const HeadlessDungeonState& world);

  [[nodiscard]] const Party* partyFor(const std::string& actorId) const;
  [[nodiscard]] std::vector<std::string> memberIdsFor(const std::string& actorId) const override;
  // The other members present on the actor's floor within kNearbyTiles.
  [[nodiscard]] std::vector<std::string> nearbyMembersOf(const std::string& actorId,
                                                         const HeadlessDungeonState& world) const;

  // Turns each party's contributions into one pool split evenly over the
  // contributors and the members near them; players in no party keep theirs.
  static void applyExperienceShares(const std::string& killerId, const PartyAuthority& parties,
                                    ExperienceShares& shares, const HeadlessDungeonState& world);

 private:
  [[nodiscard]] static std::string _displayName(const HeadlessDungeonState& world, const std::string& actorId);
  [[nodiscard]] static std::optional<std::string> _resolveTarget(const HeadlessDungeonState& world,
                                                                 const std::string& requesterId,
                                                                 const std::optional<std::string>& targetActorId,
                                                                 const std::optional<std::string>& targetName);
  [[nodiscard]] Party& _createParty(const std::string& leaderId);
  [[nodiscard]] std::vector<SimEvent> _removeMember(const std::string& actorId, const std::string& reason,
                                                    bool reportMissing, const HeadlessDungeonState& world);
  void _dropInvitesFrom(const std::string& actorId);
  void _clearInvitesFor(const std::string& actorId);
  [[nodiscard]] PartyUpdatedEvent _updated(const Party& party, const std::string& reason,
                                           const HeadlessDungeonState& world) const;

  IndexedOrderedMap<std::string, Party> _parties;
  std::unordered_map<std::string, std::string> _partyIdByActor;
  IndexedOrderedMap<std::string, PartyInvite> _invitesByTarget;
  std::int64_t _nextPartyNumber = 1;
};

enum class PartyChatCommandKind { invite, leave, kick, accept, decline };

struct PartyChatCommand {
  PartyChatCommandKind kind = PartyChatCommandKind::invite;
  std::string argument;
  bool operator==(const PartyChatCommand&) const = default;
};

// "/invite Name", "/party kick Name", "/p leave", "/accept", "/decline" (or
// "/deny"); none for anything else.
[[nodiscard]] std::optional<PartyChatCommand> parsePartyChatCommand(std::string_view text);

}  // namespace quill::sim
