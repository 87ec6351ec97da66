#pragma once
// A frame-rate meter over the time steps the game loop hands out, and a text
// component that shows it.
#include <cstddef>
#include <deque>
#include <limits>
#include <memory>

#include "engine/components/text_component.h"

namespace quill::engine {

class FpsComponent : public Component {
 public:
  static constexpr std::size_t kWindowSize = 60;

  void update(double dt) override;
  // Frames per second over the last 60 steps: 0 when there are none or they
  // took no time (the first step after a start is 0).
  [[nodiscard]] double fps() const;

  // Tests look inside through these.
  [[nodiscard]] std::size_t windowLength() const { return _window.size(); }

 private:
  std::deque<double> _window;
  double _sum = 0;
};

class FpsTextComponent : public TextComponent {
 public:
  // Drawn above all its siblings.
  static constexpr std::int64_t kPriority = std::numeric_limits<std::int64_t>::max();

  explicit FpsTextComponent(Vector2 position = {}, std::shared_ptr<TextRenderer> renderer = nullptr);

  // "<fps> FPS" with no decimals; the meter is its child, so the text lags it
  // by one frame.
  void update(double dt) override;

  // Tests look inside through these.
  [[nodiscard]] FpsComponent& fpsComponent() const { return *_fps; }

 private:
  int _decimalDigits = 0;
  std::shared_ptr<FpsComponent> _fps;
};

}  // namespace quill::engine
