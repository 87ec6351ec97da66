/*
 * Carries one game at a time through its life in a host element: listen and resume, load at the
 * first layout with a size, mount, show and finish. _content gates painting and pointer events,
 * which do nothing until it is Content::game. A load may settle late, so its completion checks
 * _epoch to learn whether the host still lives and still holds the same game. Changes in the game
 * reach _onGameStateChange, which rebuilds at once or, inside a protected build, afterwards.
 */
#include "engine/game/game_widget/game_host.h"

#include "engine/rendering/canvas.h"

namespace quill::engine {

GameHost::GameHost(GameHostPlatform& platform, std::shared_ptr<QuarryGame> game)
    : _platform(platform), _game(std::move(game)) {
  if (!_game) throw std::invalid_argument("GameHost needs a game");
  _start();
  _platform.requestFocus();
}

GameHost::~GameHost() {
  _finish();
  // Scheduled rebuilds and load completions hold the epoch weakly; once it is gone they return
  // without touching the destroyed host.
  _epoch.reset();
}

void GameHost::_start() {
  _listenerId = _game->addGameStateListener([this] { _onGameStateChange(); });
  // A game paused only by backgrounding resumes.
  _game->lifecycleStateChange(AppLifecycleState::resumed);
  _loaderStarted = false;
  _content = Content::empty;
  _loadError = nullptr;
}

void GameHost::_finish() {
  // The box goes first: its destructor detaches the game and disposes the loop, so no frame
  // reaches a game that is being finished.
  _renderBox.reset();
  _game->removeGameStateListener(_listenerId);
  // Pausing this way marks the game as paused by backgrounding, so a later _start resumes it,
  // while a game paused through pauseEngine stays paused.
  _game->lifecycleStateChange(AppLifecycleState::paused);
  _game->finalizeRemoval();
  // A load begun under epoch 0 finds 1 after this and leaves the next game's content alone.
  ++*_epoch;
}

void GameHost::setGame(std::shared_ptr<QuarryGame> game) {
  if (!game) throw std::invalid_argument("GameHost needs a game");
  if (game == _game) return;
  _finish();
  _game = std::move(game);
  _start();
  _platform.rebuild();
}

void GameHost::_onGameStateChange() {
  if (_depth < 1) {
    _pendingRebuild = false;
    _platform.rebuild();
  } else {
    _pendingRebuild = true;
  }
}

void GameHost::layout(Vector2 size) {
  protectedBuild([&] {
    // Only a size of zero both ways is skipped; 0 by 50 still resizes and loads.
    if (size.x == 0 && size.y == 0) return;
    _game->onGameResize(size);
    // A zero step handles queued lifecycle changes after the resize without advancing time.
    if (!_game->paused() && _game->isAttached()) _game->update(0);
    if (!_loaderStarted) _startLoader();
  });
}

void GameHost::_startLoader() {
  _loaderStarted = true;
  _content = Content::loading;
  std::weak_ptr<int> epochRef = _epoch;
  const int epoch = *_epoch;
  const std::shared_ptr<QuarryGame> game = _game;
  Future<void> loader = game->load().thenRun([game](const Future<void>&) {
    game->mount();
    if (!game->paused()) game->update(0);
  });
  loader.then([this, epochRef, epoch](const Future<void>& settled) {
    const auto alive = epochRef.lock();
    if (!alive || *alive != epoch) return;
    if (settled.hasError()) {
      _content = Content::failed;
      _loadError = settled.error();
    } else {
      _content = Content::game;
      _renderBox = std::make_unique<GameRenderBox>(_game, &_platform);
      _renderBox->attach();
    }
    _onGameStateChange();
  });
}

void GameHost::paint(Canvas& canvas) {
  if (_content == Content::game && _renderBox) _renderBox->paint(canvas, {0, 0});
}

KeyEventResult GameHost::handleKeyEvent(const KeyEvent& event, const KeySet& keysPressed) {
  if (!_platform.hasPrimaryFocus()) return KeyEventResult::ignored;
  return _game->onKeyEvent(event, keysPressed);
}

void GameHost::releaseKeys(const KeySet& held) {
  // With two keys held, the first release reports one key still down and the second reports none.
  KeySet still = held;
  for (const LogicalKey key : held) {
    still.erase(key);
    (void)_game->onKeyEvent(KeyEvent{KeyEventType::up, key, {}}, still);
  }
}

void GameHost::lifecycleStateChanged(AppLifecycleState state) {
  if (_renderBox) _renderBox->didChangeAppLifecycleState(state);
}

template <class F>
void GameHost::_forEachRecognizer(F&& f) {
  if (_content != Content::game) return;
  GestureDetectorBuilder& builder = _game->gestureDetectors();
  if (builder.empty()) return;
  // Copies: a callback may change the registrations.
  const auto recognizers = builder.build();
  for (const auto& r : recognizers) f(*r);
}

void GameHost::pointerDown(const PointerEventData& event) {
  _forEachRecognizer([&](GestureRecognizer& r) { r.addPointer(event); });
}

void GameHost::pointerMove(const PointerEventData& event) {
  _forEachRecognizer([&](GestureRecognizer& r) { r.handlePointerMove(event); });
}

void GameHost::pointerUp(const PointerEventData& event) {
  _forEachRecognizer([&](GestureRecognizer& r) { r.handlePointerUp(event); });
}

void GameHost::pointerCancel(int pointer) {
  _forEachRecognizer([&](GestureRecognizer& r) { r.handlePointerCancel(pointer); });
}

void GameHost::advanceTime(double now) {
  _forEachRecognizer([&](GestureRecognizer& r) { r.advanceTime(now); });
}

std::optional<double> GameHost::nextDeadline() const {
  std::optional<double> next;
  if (_content != Content::game || _game->gestureDetectors().empty()) return next;
  for (const auto& r : _game->gestureDetectors().build()) {
    const auto d = r->nextDeadline();
    // The earliest deadline wins: 0.5, none and 0.3 give 0.3. Without a deadline the result stays
    // empty.
    if (d && (!next || *d < *next)) next = d;
  }
  return next;
}

bool GameHost::hasRecognizers() const {
  return _content == Content::game && !_game->gestureDetectors().empty();
}

}  // namespace quill::engine
