#pragma once
// The two states of each door tile, as the tests toggle and read them.
#include <cstdint>

#include "components/game/map/door_overlay.h"

namespace quill::client::testsupport {

// The gid of the same door in its other state; 0 for a tile that is no door.
constexpr std::int64_t otherStateOf(std::int64_t gid) {
  switch (gid) {
    case kClosedDoorA:
      return kOpenDoorA;
    case kOpenDoorA:
      return kClosedDoorA;
    case kClosedDoorB:
      return kOpenDoorB;
    case kOpenDoorB:
      return kClosedDoorB;
  }
  return 0;
}

constexpr bool closedDoorGid(std::int64_t gid) {
  return gid == kClosedDoorA || gid == kClosedDoorB;
}

}  // namespace quill::client::testsupport
