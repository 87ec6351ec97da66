#pragma once
// The map layer of the world root: the hero's floor drawn from its tile
// layers (flat shades per gid until the tile art is drawn), with the doors as
// the world holds them now, and the stairs.
#include "engine/components/core/component.h"

namespace quill::client {

class GameWorldRoot;

class FloorLayer final : public engine::Component {
 public:
  explicit FloorLayer(GameWorldRoot& root) : _root(root) {}
  void render(engine::Canvas& canvas) override;

 private:
  GameWorldRoot& _root;
};

}  // namespace quill::client
