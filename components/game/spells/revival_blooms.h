#pragma once
// Another player standing up again blooms as a heal does, as the hero does.
// The world's word of the revival can come before the figure is raised on
// this client (the figures follow the world's list once a frame), so the
// bloom waits for the figure to stand, a second at most.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/game/creatures/creature_manager.h"
#include "engine/components/core/component.h"

namespace quill::client {

class GameWorldSimBridge;

class RevivalBlooms final : public engine::Component {
 public:
  static constexpr double kWaitSeconds = 1;
  static constexpr std::size_t kMaxWaiting = 32;
  struct Ports {
    std::function<bool(const std::string& actorId)> isLocalActor;
    std::function<CreatureHandle(const std::string& actorId)> figureOf;
    std::function<void(std::shared_ptr<engine::Component>)> play;
  };
  explicit RevivalBlooms(Ports ports);
  void wire(GameWorldSimBridge& bridge);
  // A player the world raised; the hero blooms on its own.
  void revived(const std::string& actorId);
  void update(double dt) override;
  [[nodiscard]] std::size_t waiting() const { return _waiting.size(); }

 private:
  struct Waiting {
    std::string actorId;
    double waited = 0;
  };
  Ports _ports;
  std::vector<Waiting> _waiting;
};

}  // namespace quill::client
