#pragma once
// The frame ticker, the game loop that turns its time stamps into time steps,
// and the render box through which a host paints a game and drives its loop.
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/math/vector2.h"

namespace quill::engine {

class Canvas;
class QuarryGame;

enum class AppLifecycleState { resumed, inactive, paused, hidden, detached };

// Reports, at every frame while it runs, the microseconds elapsed since it was
// last started: 0 at the first frame after a start.
class FrameTicker {
 public:
  using Callback = std::function<void(std::int64_t elapsedMicroseconds)>;
  virtual ~FrameTicker() = default;
  void setCallback(Callback callback) { _callback = std::move(callback); }
  virtual void start() = 0;
  virtual void stop() = 0;
  [[nodiscard]] virtual bool isActive() const = 0;

 protected:
  void fire(std::int64_t elapsedMicroseconds) {
    if (_callback) _callback(elapsedMicroseconds);
  }

 private:
  Callback _callback;
};

// A ticker driven by hand: tests and offscreen renders call tick.
class ManualTicker final : public FrameTicker {
 public:
  void start() override { _active = true; }
  void stop() override { _active = false; }
  [[nodiscard]] bool isActive() const override { return _active; }
  // One frame at `elapsedMicroseconds` since the start; nothing while stopped.
  void tick(std::int64_t elapsedMicroseconds) {
    if (_active) fire(elapsedMicroseconds);
  }

 private:
  bool _active = false;
};

class GameLoop {
 public:
  GameLoop(std::unique_ptr<FrameTicker> ticker, std::function<void(double dt)> callback);
  ~GameLoop();
  GameLoop(const GameLoop&) = delete;
  GameLoop& operator=(const GameLoop&) = delete;

  // Starts the ticker unless it runs.
  void start();
  // Stops the ticker; the next step after a start is 0.
  void stop();
  void dispose();
  [[nodiscard]] FrameTicker* ticker() const { return _ticker.get(); }

  // Tests look inside through these.
  [[nodiscard]] bool isRunning() const { return _ticker && _ticker->isActive(); }

 private:
  void _tick(std::int64_t elapsed);

  std::function<void(double)> _callback;
  std::int64_t _previous = 0;
  std::unique_ptr<FrameTicker> _ticker;
};

// What a render box needs from the toolkit element that holds it (its build context).
class RenderHost {
 public:
  virtual ~RenderHost() = default;
  virtual void requestRepaint() = 0;
  [[nodiscard]] virtual Vector2 globalToLocal(Vector2 global) const = 0;
  [[nodiscard]] virtual std::unique_ptr<FrameTicker> createTicker() = 0;
};

class GameRenderBox {
 public:
  GameRenderBox(std::shared_ptr<QuarryGame> game, RenderHost* context);
  ~GameRenderBox();
  GameRenderBox(const GameRenderBox&) = delete;
  GameRenderBox& operator=(const GameRenderBox&) = delete;

  // Joins the render pipeline: attaches the game, makes and starts its loop
  // (unless the game is paused) and observes the application lifecycle.
  void attach();
  void detach();
  [[nodiscard]] bool isAttached() const { return _attached; }
  void paint(Canvas& canvas, Vector2 offset);
  // Moves the loop to another game; the same game changes nothing.
  void setGame(std::shared_ptr<QuarryGame> game);
  [[nodiscard]] const std::shared_ptr<QuarryGame>& game() const { return _game; }
  void gameLoopCallback(double dt);
  void didChangeAppLifecycleState(AppLifecycleState state);
  [[nodiscard]] GameLoop* gameLoop() const { return _gameLoop.get(); }
  [[nodiscard]] RenderHost* buildContext() const { return _context; }

 private:
  void _attachGame();
  void _detachGame();

  std::unique_ptr<GameLoop> _gameLoop;
  RenderHost* _context;
  std::shared_ptr<QuarryGame> _game;
  bool _attached = false;
};

}  // namespace quill::engine
