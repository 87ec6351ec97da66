/*
 * Connects co-op rooms inside one process, so host and guests can talk without a network. The
 * opener enters each new room in a state shared by all members under one code, and frames and
 * notices travel through deliver, which posts them to the event loop and looks the receiver up
 * again when they run. A running Qt event loop is therefore needed. The opener's caller owns the
 * room, while the relay keeps plain pointers that a room removes when it closes.
 */
#include "tests/characters/local_coop_relay.h"

#include <QTimer>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace quill::client {

using sim::wire::Json;

// Held by the relay's map and by each room, so it stays valid for a room after the map entry is
// erased.
struct LocalCoopRelay::RoomState {
  std::string code;
  std::optional<std::string> hostId;
  // Members in the order they came, so the host is told of guests in order.
  std::vector<std::pair<std::string, Room*>> members;
  [[nodiscard]] Room* member(const std::string& id) const {
    for (const auto& [peer, room] : members) {
      if (peer == id) return room;
    }
    return nullptr;
  }
};

class LocalCoopRelay::Room final : public CoopRoom {
 public:
  Room(LocalCoopRelay& relay, std::shared_ptr<RoomState> state, std::string id)
      : _relay(&relay), _relayAlive(relay._alive), _state(std::move(state)), _id(std::move(id)) {}
  // Closing here takes the plain pointer out of the member list before the room is gone.
  ~Room() override { close(); }

  void send(const std::string& peerId, const Json& message) override {
    if (_closed || !relayAlive()) return;
    // The message and sender id are copied, because the call runs after send has returned.
    _relay->deliver(_state->code, peerId, [from = _id, message](Room& to) {
      // A copy runs: the owner may close and drop the room from inside it.
      if (const auto handler = to.onFrame) handler(from, message);
    });
  }
  void flush() override {}
  [[nodiscard]] std::optional<std::string> hostPeerId() const override { return _state->hostId; }
  [[nodiscard]] std::size_t peerCount() const override {
    // The room does not count itself: a host with two guests reports 2.
    return _closed ? 0 : _state->members.size() - (_state->member(_id) != nullptr ? 1 : 0);
  }
  [[nodiscard]] bool isOpen() const override { return !_closed && relayAlive(); }
  [[nodiscard]] std::string code() const override { return _state->code; }
  void close() override {
    if (_closed) return;
    _closed = true;
    onFrame = nullptr;
    onPeerJoined = nullptr;
    onPeerLeft = nullptr;
    onClosed = nullptr;
    // The room leaves the list before the others are told, so it gets no notice about itself. This
    // happens even when the relay is gone.
    std::erase_if(_state->members, [this](const auto& m) { return m.second == this; });
    if (!relayAlive()) return;
    const bool wasHost = _state->hostId == _id;
    if (wasHost) _state->hostId.reset();
    // Calls are only posted here, so no handler can change the member list during the loop.
    for (const auto& [peer, room] : _state->members) {
      _relay->deliver(_state->code, peer, [wasHost, id = _id](Room& to) {
        if (wasHost) {
          to.closeFromRelay("Host left the co-op world", true);
        } else if (const auto handler = to.onPeerLeft) {
          handler(id);
        }
      });
    }
    // The last member to leave frees the code for a new room.
    if (_state->members.empty()) _relay->_rooms.erase(_state->code);
  }

  void closeFromRelay(const std::string& reason, bool hostLeft) {
    // The handler is moved out first because close() clears it. It runs last, so it may destroy
    // the room.
    auto closed = std::move(onClosed);
    close();
    if (closed) closed(reason, hostLeft);
  }
  [[nodiscard]] const std::string& id() const { return _id; }

 private:
  [[nodiscard]] bool relayAlive() const { return !_relayAlive.expired(); }
  LocalCoopRelay* _relay;
  std::weak_ptr<bool> _relayAlive;
  std::shared_ptr<RoomState> _state;
  std::string _id;
  bool _closed = false;
};

LocalCoopRelay::LocalCoopRelay() = default;
LocalCoopRelay::~LocalCoopRelay() {
  *_alive = false;
}

void LocalCoopRelay::deliver(const std::string& code, const std::string& to, std::function<void(Room&)> call) {
  // After the sender's call returned, and only to a member still in the room.
  QTimer::singleShot(0, this, [this, code, to, call = std::move(call)] {
    const auto it = _rooms.find(code);
    if (it == _rooms.end()) return;
    if (Room* room = it->second->member(to)) call(*room);
  });
}

void LocalCoopRelay::dropGuests(const std::string& code, const std::string& reason) {
  const auto it = _rooms.find(code);
  if (it == _rooms.end()) return;
  for (const auto& [peer, room] : it->second->members) {
    // With no host set, this matches every member.
    if (peer != it->second->hostId) deliver(code, peer, [reason](Room& to) { to.closeFromRelay(reason, false); });
  }
}

CoopRoomOpener LocalCoopRelay::opener() {
  return [this, alive = std::weak_ptr<bool>(_alive)](bool isHost, const std::string&, const std::string&,
                                                     const std::string& code, auto done) {
    if (alive.expired()) return done(nullptr, std::string("Could not reach the co-op relay"));
    QTimer::singleShot(0, this, [this, isHost, code, done] {
      std::string roomCode = code;
      // With _nextPeer at 4, a host without a code gets room-5 and becomes peer-5.
      if (roomCode.empty() && isHost) roomCode = "room-" + std::to_string(_nextPeer + 1);
      auto& state = _rooms[roomCode];
      if (!state) state = std::make_shared<RoomState>(RoomState{roomCode, std::nullopt, {}});
      if (isHost && state->hostId) return done(nullptr, std::string("That room already has a host"));
      if (!isHost && !state->hostId) {
        // The lookup above creates a missing entry, so a failed join must remove it again.
        if (state->members.empty()) _rooms.erase(roomCode);
        return done(nullptr, std::string("No host for that room"));
      }
      const std::string id = "peer-" + std::to_string(++_nextPeer);
      auto room = std::make_unique<Room>(*this, state, id);
      if (isHost) state->hostId = id;
      // Members are told before the newcomer is added, so it never hears of its own arrival.
      for (const auto& [peer, member] : state->members) {
        deliver(roomCode, peer, [id](Room& to) {
          if (const auto handler = to.onPeerJoined) handler(id);
        });
      }
      // The pointer is stored before done takes over ownership of the room.
      state->members.emplace_back(id, room.get());
      done(std::move(room), std::nullopt);
    });
  };
}

}  // namespace quill::client
