/*
 * Measures frame rate as the number of recent time steps divided by their running sum, and formats
 * it as text. Sixty steps of 0.02 s sum to 1.2 s and read as 50.
 */
#include "engine/components/fps_component.h"

#include <cmath>
#include <cstdio>

namespace quill::engine {

void FpsComponent::update(double dt) {
  _window.push_back(dt);
  _sum += dt;
  if (_window.size() > kWindowSize) {
    // Subtracting the oldest step keeps the sum current without adding up the window each frame.
    _sum -= _window.front();
    _window.pop_front();
  }
}

double FpsComponent::fps() const {
  if (_window.empty() || !(_sum > 0)) return 0;
  return static_cast<double>(_window.size()) / _sum;
}

FpsTextComponent::FpsTextComponent(Vector2 position, std::shared_ptr<TextRenderer> renderer)
    : TextComponent({.position = position, .priority = kPriority}, std::move(renderer)),
      _fps(std::make_shared<FpsComponent>()) {
  add(_fps);
}

void FpsTextComponent::update(double) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f FPS", _decimalDigits, _fps->fps());
  setText(buffer);
}

}  // namespace quill::engine
