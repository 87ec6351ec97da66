#pragma once
// A lasting field on the ground of one floor (scorching, draining or frozen
// earth, vines, wild growth's thorns, a magic wall), kept by the creature
// manager with its floor: under the creatures on the floor shown, under the
// ghost layer's host of its floor while a hole of the floor shown reveals
// it, and left where it is on any other floor. It burns on wherever it is
// kept; it lights the ground and bars tiles only while its floor is shown,
// and draws only there or while the floors below are drawn through holes.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "components/game/effects/combat_fx_layer.h"
#include "components/game/world/spell_playback.h"
#include "engine/components/core/component.h"

namespace quill::client {

class GroundFieldFx final : public engine::Component, public PersistentGroundFx {
 public:
  // Among the ground's layers, with the critters and under the actors.
  static constexpr std::int64_t kPriority = -4;
  using ViewFloor = std::function<std::optional<std::int64_t>()>;

  // `painter`: the layer that steps, lights and draws the field (the shown
  // floor's spell effects, whose strips and lights it uses).
  GroundFieldFx(std::shared_ptr<SpellFxLayer::Effect> field, std::weak_ptr<SpellFxLayer> painter,
                std::int64_t floorId, ViewFloor viewFloor);
  ~GroundFieldFx() override;
  GroundFieldFx(const GroundFieldFx&) = delete;
  GroundFieldFx& operator=(const GroundFieldFx&) = delete;

  [[nodiscard]] std::int64_t groundFloorId() const override { return _floorId; }
  // The square of tiles it covers.
  [[nodiscard]] engine::Rect groundRect() const override;
  [[nodiscard]] const SpellFxLayer::Effect& field() const { return *_field; }

  void update(double dt) override;
  void render(engine::Canvas& canvas) override;

 private:
  // Whether its floor is the one shown (or none is).
  [[nodiscard]] bool onViewFloor() const;

  std::shared_ptr<SpellFxLayer::Effect> _field;
  std::weak_ptr<SpellFxLayer> _painter;
  std::int64_t _floorId = 0;
  ViewFloor _viewFloor;
  // Whether it was lit for the floor shown when last stepped.
  bool _lit = true;
};

}  // namespace quill::client
