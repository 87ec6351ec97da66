/*
 * Sends a co-op room's pose to the world mirror or to the peer session, and ends such poses by
 * having the session drop its host, or by leaving it when it names none.
 */
#include "components/game/net_sync/room_pose_road.h"

#include <nlohmann/json.hpp>

#include "components/game/net_sync/net_world_sync.h"
#include "net/net_session.h"

namespace quill::client {

void takeRoomPose(NetWorldSync& sync, NetSession& session, const sim::wire::Json& pose) {
  const std::optional<NetPose> read = NetPose::fromJson(pose);
  if (!read || read->peerId.empty()) return;
  // Comes before the choice of road, so even a player the world holds is announced to the session.
  if (session.peer(read->peerId) == nullptr) {
    session.handleMessage(sim::wire::Json{
        {"t", "peer_joined"},
        {"peer",
         {{"peerId", read->peerId}, {"name", retainRemotePlayerName(read->name, read->nameOmitted)}, {"role", "host"}}}});
  }
  if (sync.heldPlayerFloor(read->peerId)) {
    sync.applyPeerPose(pose);
    return;
  }
  session.handleMessage(sim::wire::Json{{"t", "pose"}, {"pose", pose}});
}

void endRoomPoses(NetSession& session) {
  if (const std::optional<std::string> host = session.hostPeerId()) {
    session.handleMessage(sim::wire::Json{{"t", "host_left"}, {"peerId", *host}});
    return;
  }
  session.leave();
}

}  // namespace quill::client
