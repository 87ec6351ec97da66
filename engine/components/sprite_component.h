#pragma once
// Positioned components that draw a sprite or play a frame animation over
// their size.
#include <memory>
#include <optional>

#include "engine/components/has_paint.h"
#include "engine/components/position_component.h"
#include "engine/sprite/sprite.h"

namespace quill::engine {

class SpriteComponent : public PositionComponent, public HasPaint {
 public:
  explicit SpriteComponent(std::shared_ptr<Sprite> sprite = nullptr, const PositionArgs& args = {})
      : PositionComponent(args), _sprite(std::move(sprite)) {}

  [[nodiscard]] const std::shared_ptr<Sprite>& sprite() const { return _sprite; }
  // Stretches the sprite over the component's size with the component's paint.
  void render(Canvas& canvas) override;

 private:
  std::shared_ptr<Sprite> _sprite;
};

struct SpriteAnimationArgs {
  std::shared_ptr<SpriteAnimation> animation = nullptr;
  bool removeOnFinish = false;
  std::optional<Vector2> position = std::nullopt;
  // Without a size, the component takes each frame's source size until an
  // owner sets a size.
  std::optional<Vector2> size = std::nullopt;
  Anchor anchor = Anchor::topLeft;
  std::int64_t priority = 0;
};

class SpriteAnimationComponent : public PositionComponent, public HasPaint {
 public:
  explicit SpriteAnimationComponent(const SpriteAnimationArgs& args = {});
  ~SpriteAnimationComponent() override;

  void update(double dt) override;
  void render(Canvas& canvas) override;
  [[nodiscard]] std::shared_ptr<SpriteAnimation> animation() const { return _ticker ? _ticker->animation() : nullptr; }
  [[nodiscard]] bool removeOnFinish() const { return _removeOnFinish; }

  // Tests look inside through these.
  [[nodiscard]] bool autoResize() const { return _autoResize; }

 private:
  void _handleAutoResizeState();
  void _resizeToSprite();

  std::unique_ptr<SpriteAnimationTicker> _ticker;
  bool _removeOnFinish;
  bool _autoResize;
  bool _autoResizing = false;
};

}  // namespace quill::engine
