/*
 * Draws a sprite, or the current frame of an animation, into the component's size box. Without an
 * explicit size, the animated component follows the source size of each frame until something else
 * changes the size, which a listener detects and takes as the end of automatic sizing.
 */
#include "engine/components/sprite_component.h"

namespace quill::engine {

void SpriteComponent::render(Canvas& canvas) {
  if (_sprite) _sprite->render(canvas, sizeVector().value(), Vector2{}, &paint());
}

SpriteAnimationComponent::SpriteAnimationComponent(const SpriteAnimationArgs& args)
    : PositionComponent(
          {.position = args.position, .size = args.size, .anchor = args.anchor, .priority = args.priority}),
      _removeOnFinish(args.removeOnFinish),
      _autoResize(!args.size.has_value()) {
  if (args.animation) _ticker = args.animation->createTicker();
  sizeVector().addListener<&SpriteAnimationComponent::_handleAutoResizeState>(this);
  _resizeToSprite();
}

SpriteAnimationComponent::~SpriteAnimationComponent() {
  // The size vector belongs to the base class and outlives this part of the object, so the
  // listener must go first.
  sizeVector().removeListener<&SpriteAnimationComponent::_handleAutoResizeState>(this);
}

void SpriteAnimationComponent::_handleAutoResizeState() {
  // The flag tells the component's own resize from an outside one; without it, the first automatic
  // resize would switch the feature off.
  if (_autoResize && !_autoResizing) _autoResize = false;
}

void SpriteAnimationComponent::_resizeToSprite() {
  if (!_autoResize) return;
  _autoResizing = true;
  const Vector2 target = _ticker ? _ticker->getSprite()->srcSize() : Vector2{};
  if (target != sizeVector().value()) sizeVector().setFrom(target);
  _autoResizing = false;
}

void SpriteAnimationComponent::update(double dt) {
  if (_ticker) _ticker->update(dt);
  // Runs after the ticker has advanced, so the box matches the frame about to be drawn.
  _resizeToSprite();
  if (_removeOnFinish && _ticker && _ticker->done()) removeFromParent();
}

void SpriteAnimationComponent::render(Canvas& canvas) {
  if (_ticker) _ticker->getSprite()->render(canvas, sizeVector().value(), Vector2{}, &paint());
}

}  // namespace quill::engine
