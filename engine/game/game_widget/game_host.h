#pragma once
// The logic of the interface element that puts a game on screen, free of any
// toolkit: it feeds the game its size, loads and mounts it once, attaches the
// render box (and so the frame loop) when loading has finished, routes pointer
// events to the recognizers the game asked for and key events to the game,
// and ties the game to the application lifecycle. A toolkit widget (the Qt
// GameWidget) owns one and forwards its events.
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "engine/events/keyboard.h"
#include "engine/events/recognizers.h"
#include "engine/game/game_loop.h"
#include "engine/game/quarry_game.h"

namespace quill::engine {

class Canvas;

class GameHostPlatform : public RenderHost {
 public:
  // Runs `task` after the current build has returned, before the next frame.
  virtual void scheduleMicrotask(std::function<void()> task) = 0;
  // The element rebuilds: it shows the host's current content.
  virtual void rebuild() = 0;
  virtual void requestFocus() = 0;
  // Whether the game area holds the keyboard focus; keys reach the game only then.
  [[nodiscard]] virtual bool hasPrimaryFocus() const = 0;
};

class GameHost {
 public:
  enum class Content { empty, loading, failed, game };

  GameHost(GameHostPlatform& platform, std::shared_ptr<QuarryGame> game);
  ~GameHost();
  GameHost(const GameHost&) = delete;
  GameHost& operator=(const GameHost&) = delete;

  [[nodiscard]] QuarryGame& game() const { return *_game; }
  // Finishes the current game and starts `game`, which loads at the next layout.
  void setGame(std::shared_ptr<QuarryGame> game);

  // The layout step with the largest size the element may take.
  void layout(Vector2 size);
  [[nodiscard]] Content content() const { return _content; }
  [[nodiscard]] std::exception_ptr loadError() const { return _loadError; }

  // Paints the game area (the element paints the black background itself).
  void paint(Canvas& canvas);

  // Ignored unless the host's focus node has the primary focus.
  KeyEventResult handleKeyEvent(const KeyEvent& event, const KeySet& keysPressed);
  // The keyboard left the game while `held` were down: their releases go to
  // whatever holds it now, so the game hears each of them come up here, or
  // what a held key started (a slot casting on) would never stop.
  void releaseKeys(const KeySet& held);
  void lifecycleStateChanged(AppLifecycleState state);

  // Pointer events in global coordinates, for the recognizers of the game
  // area; nothing reaches them before the game is shown.
  void pointerDown(const PointerEventData& event);
  void pointerMove(const PointerEventData& event);
  void pointerUp(const PointerEventData& event);
  void pointerCancel(int pointer);
  void advanceTime(double now);
  [[nodiscard]] std::optional<double> nextDeadline() const;

  // Runs `build` as a protected build: rebuild requests that arrive meanwhile
  // take effect once, right after the outermost build.
  template <class F>
  void protectedBuild(F&& build);

  // Tests look inside through these.
  [[nodiscard]] GameRenderBox* renderBox() const { return _renderBox.get(); }
  // Whether the game area is wrapped in recognizers at all.
  [[nodiscard]] bool hasRecognizers() const;

 private:
  void _start();
  void _finish();
  void _onGameStateChange();
  void _startLoader();
  template <class F>
  void _forEachRecognizer(F&& f);

  GameHostPlatform& _platform;
  std::shared_ptr<QuarryGame> _game;
  int _listenerId = 0;
  bool _loaderStarted = false;
  Content _content = Content::empty;
  std::exception_ptr _loadError;
  std::unique_ptr<GameRenderBox> _renderBox;
  int _depth = 0;
  bool _pendingRebuild = false;
  // Raised when the current game is superseded: late load completions of an
  // earlier game see another epoch and do nothing.
  std::shared_ptr<int> _epoch = std::make_shared<int>(0);
};

template <class F>
void GameHost::protectedBuild(F&& build) {
  ++_depth;
  struct Lower {
    GameHost& host;
    ~Lower() {
      const bool outermost = host._depth == 1;
      --host._depth;
      if (host._pendingRebuild && outermost) {
        std::weak_ptr<int> epoch = host._epoch;
        GameHost* self = &host;
        host._platform.scheduleMicrotask([self, epoch] {
          if (!epoch.expired()) self->_onGameStateChange();
        });
      }
    }
  } lower{*this};
  build();
}

}  // namespace quill::engine
