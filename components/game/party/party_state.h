#pragma once
// The client's picture of the local player's party: which party, who leads,
// who the members are, and the one invitation waiting. It decides nothing:
// each request leaves as an intent, and the picture changes only with the
// party events the world sends back. Qt-free.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/core/notifier.h"
#include "sim/parties/party_member_view.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {
struct PartyUpdatedEvent;
}

namespace quill::client {

struct PendingPartyInvite {
  std::string fromName;
};

class PartyState final : public Notifier {
 public:
  static constexpr std::size_t kMaxMembers = 5;

  struct Ports {
    // The local actor's id in the world; empty reads as "local".
    std::function<std::string()> localActorId;
    // Hands an intent to the running world; unset before the world exists,
    // when a request is dropped rather than kept for later.
    std::function<void(const sim::SimIntent&)> submit;
  };

  // The world that owns the ports now; a world that goes lets go of its own
  // only, so a second view's world keeps working.
  void setPorts(Ports ports, const void* owner) {
    _ports = std::move(ports);
    _owner = owner;
  }
  void releasePorts(const void* owner) {
    if (_owner != owner) return;
    _ports = {};
    _owner = nullptr;
  }

  [[nodiscard]] const std::optional<std::string>& partyId() const { return _partyId; }
  [[nodiscard]] const std::optional<std::string>& leaderActorId() const { return _leaderActorId; }
  [[nodiscard]] const std::vector<sim::PartyMemberView>& members() const { return _members; }
  [[nodiscard]] const std::optional<PendingPartyInvite>& pendingInvite() const { return _pendingInvite; }
  [[nodiscard]] bool hasParty() const { return _members.size() >= 2; }
  [[nodiscard]] bool contains(const std::string& actorId) const;
  [[nodiscard]] bool isLocalActor(const std::string& actorId) const { return actorId == localActorId(); }
  [[nodiscard]] bool localIsLeader() const { return _leaderActorId && isLocalActor(*_leaderActorId); }
  [[nodiscard]] std::string localActorId() const;

  // Requests; none changes the picture but the answers to an invitation.
  void invite(const std::string& name, const std::optional<std::string>& targetActorId = std::nullopt);
  void inviteByName(const std::string& name);
  void kickByName(const std::string& name);
  void leave();
  void acceptInvite();
  void declineInvite();
  void teleportTo(const std::string& memberActorId);

  // The world's word. An update returns the line it is told by, if any.
  std::optional<std::string> applyUpdated(const sim::PartyUpdatedEvent& event);
  void applyInviteReceived(const std::string& fromName);
  // A new world knows nothing of the last one's party.
  void reset();

  [[nodiscard]] static std::string rejectMessage(const std::string& reason);

 private:
  void submit(const sim::SimIntent& intent) const;

  Ports _ports;
  const void* _owner = nullptr;
  std::optional<std::string> _partyId;
  std::optional<std::string> _leaderActorId;
  std::vector<sim::PartyMemberView> _members;
  std::optional<PendingPartyInvite> _pendingInvite;
};

// The program's one party picture, made at first use.
[[nodiscard]] PartyState& partyState();

}  // namespace quill::client
