#pragma once
// The client's picture of the local player's party: which party, who leads,
// who belongs, and the one invitation waiting. It decides nothing: every
// request goes to the world as an intent, and the state changes only when
// the world's party events come back. The party HUD and the invite prompt
// read it. Qt-free.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
  // The inviter plays in another world: accepting moves this player there.
  bool otherWorld = false;
  bool operator==(const PendingPartyInvite&) const = default;
};

class PartyState final : public Notifier {
 public:
  // A party's most members; a longer list from a peer is cut to it.
  static constexpr std::size_t kMaxMembers = 5;
  struct Ports {
    // The id this client submits under ("local" without a session).
    std::function<std::string()> localActorId;
    // Whether an id names this client's player (the session's id or "local").
    std::function<bool(const std::string&)> isLocalActor;
    // Hands an intent to the running world; false when there is none yet,
    // and the intent is dropped rather than kept for later.
    std::function<bool(const sim::SimIntent&)> submit;
    // The Friend Healing pin keeps only these members; none clears it.
    std::function<void(std::span<const std::string>)> retainFriendHeal;
  };

  [[nodiscard]] const std::optional<std::string>& partyId() const { return _partyId; }
  [[nodiscard]] const std::optional<std::string>& leaderActorId() const { return _leaderActorId; }
  [[nodiscard]] const std::vector<sim::PartyMemberView>& members() const { return _members; }
  [[nodiscard]] const std::optional<PendingPartyInvite>& pendingInvite() const { return _pendingInvite; }
  [[nodiscard]] bool hasParty() const { return _members.size() >= 2; }
  [[nodiscard]] bool contains(std::string_view actorId) const;

  // Bound by the game view for the world it runs; detached, every request
  // is dropped.
  void attach(Ports ports) {
    _ports = std::move(ports);
    _owner = nullptr;
  }
  void detach() {
    _ports = {};
    _owner = nullptr;
  }
  // As attach, for an owner that lets go of its own ports only, so a second
  // view's world keeps working when the first one goes.
  void setPorts(Ports ports, const void* owner) {
    _ports = std::move(ports);
    _owner = owner;
  }
  void releasePorts(const void* owner) {
    if (_owner == owner) detach();
  }

  // ---- Requests.
  void invite(std::string_view targetName, const std::optional<std::string>& targetActorId = std::nullopt);
  void inviteByName(std::string_view name);
  void kickByName(std::string_view name);
  void leave();
  // Asks the world which party the player is in; its answer replaces what
  // the state shows (after a lost link, the party may be gone).
  void requestSync();
  void acceptInvite();
  void declineInvite();
  void teleportTo(std::string_view memberActorId);

  // ---- Updates from the world.
  // The line to post for the change, if any.
  [[nodiscard]] std::optional<std::string> applyUpdated(const sim::PartyUpdatedEvent& event);
  void applyInviteReceived(std::string fromName, bool otherWorld = false);
  // Forgets everything, for a world loaded anew.
  void reset();

  [[nodiscard]] static std::string _rejectMessage(std::string_view reason);
  [[nodiscard]] static std::string rejectMessage(std::string_view reason) { return _rejectMessage(reason); }
  [[nodiscard]] bool _isLocalActor(const std::string& actorId) const;
  [[nodiscard]] bool isLocalActor(const std::string& actorId) const { return _isLocalActor(actorId); }
  [[nodiscard]] bool localIsLeader() const { return _leaderActorId && _isLocalActor(*_leaderActorId); }
  [[nodiscard]] std::string localActorId() const;

 private:
  void _submit(const sim::SimIntent& intent) const;
  void _retainFriendHeal() const;

  Ports _ports;
  const void* _owner = nullptr;
  std::optional<std::string> _partyId;
  std::optional<std::string> _leaderActorId;
  std::vector<sim::PartyMemberView> _members;
  std::optional<PendingPartyInvite> _pendingInvite;
};

[[nodiscard]] PartyState& partyState();

// What the game does with the party events besides the state: the banner
// and the chat's system lines.
struct PartyEventSink {
  std::function<void(const std::string& text, double seconds)> showBanner;
  std::function<void(const std::string& text)> addChatSystem;
  // The game's banner writes each of its lines into the chat itself, so a
  // line shown there is not posted a second time.
  bool bannerPostsToChat = false;
};

// Applies one of the world's party events; false for any other event.
bool applyPartyEvent(const sim::SimEvent& event, PartyState& state, const PartyEventSink& sink);

}  // namespace quill::client
