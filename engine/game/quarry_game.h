#pragma once
// The game object: the root of the component tree and the point where the
// frame ticker meets it. It processes the queued lifecycle changes at the start
// of every update, keeps the canvas size, owns the world and the camera, and
// pauses and resumes with the application's lifecycle.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/camera/camera_component.h"
#include "engine/camera/world.h"
#include "engine/components/core/component_tree_root.h"
#include "engine/events/keyboard.h"
#include "engine/game/game_loop.h"
#include "engine/game/game_widget/gesture_detector_builder.h"

namespace quill::engine {

class QuarryGame : public ComponentTreeRoot {
 public:
  QuarryGame(std::shared_ptr<CameraComponent> camera, std::shared_ptr<World> world);
  ~QuarryGame() override;

  [[nodiscard]] QuarryGame* findGame() override { return this; }
  [[nodiscard]] CameraComponent& camera() const { return *_camera; }
  [[nodiscard]] World& world() const { return *_world; }

  [[nodiscard]] bool hasLayout() const { return _canvasSize.has_value(); }
  // The last size given to onGameResize; an error before the first.
  [[nodiscard]] Vector2 canvasSize() const;
  // The size of the camera's viewport.
  [[nodiscard]] Vector2 size() const;
  void onGameResize(Vector2 size) override;
  [[nodiscard]] bool containsLocalPoint(Vector2 p) const override;

  void update(double dt) override;
  void updateTree(double dt) override;
  void render(Canvas& canvas) override;
  void renderTree(Canvas& canvas) override;

  // Runs onLoad on first need and completes when it did.
  Future<void> load();
  void mount();
  void finalizeRemoval();

  // Throws when another render box is attached already.
  void attach(GameRenderBox& box);
  void detach();
  [[nodiscard]] bool isAttached() const;
  [[nodiscard]] GameRenderBox* renderBox() const { return _renderBox; }

  [[nodiscard]] bool paused() const { return _paused; }
  void pauseEngine();
  void resumeEngine();
  void lifecycleStateChange(AppLifecycleState state);
  [[nodiscard]] Vector2 convertGlobalToLocalCoordinate(Vector2 global) const;

  [[nodiscard]] GestureDetectorBuilder& gestureDetectors();
  // Calls every game-state listener in registration order.
  void refreshWidget(bool isInternalRefresh = true);
  int addGameStateListener(std::function<void()> listener);
  void removeGameStateListener(int id);

  // Key events from the host; a game that routes them to components mixes in
  // HasKeyboardHandlerComponents.
  virtual KeyEventResult onKeyEvent(const KeyEvent& /*event*/, const KeySet& /*keysPressed*/) {
    return KeyEventResult::ignored;
  }

  // Tests look inside through these.
  [[nodiscard]] bool pausedBecauseBackgrounded() const { return _pausedBecauseBackgrounded; }

 private:
  std::shared_ptr<CameraComponent> _camera;
  std::shared_ptr<World> _world;
  std::optional<Vector2> _canvasSize;
  Future<void> _loadHandle;
  bool _loadStarted = false;
  bool _paused = false;
  bool _pausedBecauseBackgrounded = false;
  GameRenderBox* _renderBox = nullptr;
  std::unique_ptr<GestureDetectorBuilder> _gestureDetectors;
  struct Listener {
    int id;
    std::function<void()> callback;
  };
  std::vector<Listener> _listeners;
  int _nextListenerId = 1;
  std::uint64_t _listenersVersion = 0;
};

// Routes key events to the KeyboardHandler components: the highest-priority
// subtrees first, each child before its parent, stopping at the first handler
// that consumes the event.
template <class Base = QuarryGame>
class HasKeyboardHandlerComponents : public Base {
 public:
  using Base::Base;
  KeyEventResult onKeyEvent(const KeyEvent& event, const KeySet& keysPressed) override {
    const bool passedOn = this->template propagateToChildren<KeyboardHandler>(
        [&](KeyboardHandler& h) { return h.onKeyEvent(event, keysPressed); });
    return passedOn ? KeyEventResult::ignored : KeyEventResult::handled;
  }
};

}  // namespace quill::engine
