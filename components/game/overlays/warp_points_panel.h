#pragma once
// The warp points list: every teleport stone the hero has found in the land
// it stands in, with its price; a tap on one the hero can pay for asks the
// world to warp there. Fighting locks the list.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "sim/map/floor_ids.h"
#include "sim/protocol/messages_movement.h"
#include "sim/world/headless_actor.h"

class QVBoxLayout;

namespace quill::client {

struct WarpDestinationTile {
  std::string stoneId;
  std::string name;
  std::string line;
  bool affordable = false;
  bool enabled = false;
  bool operator==(const WarpDestinationTile&) const = default;
};

struct WarpPointsView {
  std::vector<std::string> lockLines;
  std::vector<WarpDestinationTile> tiles;
  bool locked = false;
  bool operator==(const WarpPointsView&) const = default;
};

// "Mill - 0 - 20 gold"-style line's floor part: the land's label of the floor, else "Floor <id>".
[[nodiscard]] std::string warpFloorLabel(std::int64_t floorId);
[[nodiscard]] WarpPointsView warpPointsView(const sim::HeadlessActor& hero, const sim::Land* land);

class WarpPointsPanel final : public QWidget {
 public:
  struct Ports {
    std::function<const sim::HeadlessActor*()> hero;
    std::function<const sim::Land*()> land;
    // Absent until the world takes intents: the tiles stay dim.
    std::function<void(const sim::WarpTeleportStoneIntent&)> submit;
    std::function<void()> close;
  };
  WarpPointsPanel(Ports ports, QWidget* parent);

 private:
  void rebuild();
  void warpTo(const std::string& stoneId);

  Ports _ports;
  QWidget* _card = nullptr;
  QVBoxLayout* _list = nullptr;
  WarpPointsView _shown;
  bool _built = false;
};

}  // namespace quill::client
