#pragma once
// The pose a co-op room carries beside the world (its host's, on a guest):
// while the world holds that player it goes the world's road, as the
// world's own poses do; otherwise the program's peer session takes it,
// which first announces the player under the id its world gives it, so
// the presence shows the player from the room alone. The room's end takes
// the player out of the session again.
#include "sim/protocol/wire_json.h"

namespace quill::client {

class NetSession;
class NetWorldSync;

void takeRoomPose(NetWorldSync& sync, NetSession& session, const sim::wire::Json& pose);
// The room is gone: the players it announced leave with it.
void endRoomPoses(NetSession& session);

}  // namespace quill::client
