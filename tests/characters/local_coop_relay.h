#pragma once
// A co-op relay inside the test's own process: rooms whose members are
// sessions of one program, so the co-op session's rules can be played
// without a relay server, and a relay that loses its guests on demand.
#include <QObject>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "save/coop_session.h"

namespace quill::client {

// Rooms of players inside one program: a host plays alone or with guests of
// the same process. Each room has at most one host; a guest finds a room only
// while its host is in it.
class LocalCoopRelay final : public QObject {
 public:
  LocalCoopRelay();
  ~LocalCoopRelay() override;
  [[nodiscard]] CoopRoomOpener opener();
  // The relay loses its connections to a room's guests while the host stays:
  // each guest's room closes with the reason, the host hears them leave.
  void dropGuests(const std::string& code, const std::string& reason);

  class Room;

 private:
  struct Peer;
  struct RoomState;
  void deliver(const std::string& code, const std::string& to, std::function<void(Room&)> call);
  std::map<std::string, std::shared_ptr<RoomState>> _rooms;
  std::uint64_t _nextPeer = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace quill::client
