#pragma once
// The hero on the actor stage: a marker at the position the world root glides
// it along, until the character art exists.
#include "components/game/actor_stage.h"

namespace quill::client {

class GameWorldRoot;

class HeroMarker final : public StageActor {
 public:
  explicit HeroMarker(GameWorldRoot& root) : _root(root) {}
  [[nodiscard]] double stageY() const override;
  void render(engine::Canvas& canvas) override;

 private:
  GameWorldRoot& _root;
};

}  // namespace quill::client
