/*
 * Drives a component tree from its root: a frame enters through update or render and passes on to
 * the children. The host calls onGameResize, load and mount in that order, then attaches a render
 * box whose loop supplies the frames; detach and finalizeRemoval end it. Pausing keeps two flags,
 * one for being stopped and one for being stopped only by the application's lifecycle, so that
 * returning to the foreground does not undo a pause made through pauseEngine.
 */
#include "engine/game/quarry_game.h"

#include <cmath>
#include <stdexcept>

#include "engine/game/quarry.h"

namespace quill::engine {

namespace detail {
void registerInputDispatchers(Component& component);
}  // namespace detail

QuarryGame::QuarryGame(std::shared_ptr<CameraComponent> camera, std::shared_ptr<World> world)
    : _camera(std::move(camera)), _world(std::move(world)) {
  if (!_camera || !_world) throw std::invalid_argument("QuarryGame needs a camera and a world");
  (void)Quarry::images();
  _camera->setWorld(_world);
  // The game is not mounted yet: both become members of its set at once, and
  // load when the mount adds them again with a known canvas size.
  add(_camera);
  add(_world);
}

QuarryGame::~QuarryGame() = default;

Vector2 QuarryGame::canvasSize() const {
  if (!_canvasSize) throw std::logic_error("QuarryGame: canvasSize read before the first resize");
  return *_canvasSize;
}

Vector2 QuarryGame::size() const {
  return _camera->viewport().size();
}

void QuarryGame::onGameResize(Vector2 size) {
  _canvasSize = size;
  // The viewport first: the game's size and everything sized from it follow it.
  _camera->viewport().onGameResize(size);
  handleResize(size);
}

// The right and bottom edges lie outside: on an 800 by 600 canvas, (0, 0) is inside and (800, 10)
// is not. Before the first resize no point is inside.
bool QuarryGame::containsLocalPoint(Vector2 p) const {
  if (!_canvasSize || std::isnan(p.x) || std::isnan(p.y)) return false;
  return p.x >= 0 && p.x < _canvasSize->x && p.y >= 0 && p.y < _canvasSize->y;
}

// A root game is driven through update, which passes on to updateTree. Under a parent the tree
// calls updateTree, which calls update instead. The opposite parent checks keep the two from
// calling each other forever; render and renderTree pair the same way.
void QuarryGame::update(double dt) {
  if (parent() == nullptr) updateTree(dt);
}

void QuarryGame::updateTree(double dt) {
  processLifecycleEvents();
  if (parent() != nullptr) update(dt);
  if (ComponentSet* set = childrenOrNull()) {
    for (std::size_t i = 0; i < set->size(); ++i) {
      const auto child = set->at(i);
      child->updateTree(dt);
    }
  }
}

void QuarryGame::render(Canvas& canvas) {
  if (parent() == nullptr) renderTree(canvas);
}

void QuarryGame::renderTree(Canvas& canvas) {
  if (parent() != nullptr) render(canvas);
  if (ComponentSet* set = childrenOrNull()) {
    for (std::size_t i = 0; i < set->size(); ++i) {
      const auto child = set->at(i);
      child->renderTree(canvas);
    }
  }
}

Future<void> QuarryGame::load() {
  if (!_loadStarted) {
    _loadStarted = true;
    // An onLoad that throws becomes a failed future, and one that returns an invalid future counts
    // as done at once, so later calls share one valid handle.
    try {
      _loadHandle = onLoad();
    } catch (...) {
      _loadHandle = Future<void>::failed(std::current_exception());
    }
    if (!_loadHandle.valid()) _loadHandle = Future<void>::ready();
  }
  // Held weakly, so a pending load does not itself keep the game alive.
  std::weak_ptr<Component> self = weak_from_this();
  return _loadHandle.thenRun([self](const Future<void>&) {
    if (auto game = std::static_pointer_cast<QuarryGame>(self.lock())) game->setLoaded();
  });
}

void QuarryGame::mount() {
  onMount();
  detail::registerInputDispatchers(*this);
  if (_pausedBecauseBackgrounded) resumeEngine();
  setMounted();
}

void QuarryGame::finalizeRemoval() {
  onRemove();
  setRemoved();
}

void QuarryGame::attach(GameRenderBox& box) {
  if (_renderBox != nullptr) {
    throw std::logic_error(
        "      Game attachment error:\n"
        "      A game instance can only be attached to one widget at a time.\n"
        "      ");
  }
  // Not owned. The box calls detach when it is detached or destroyed, which clears this pointer.
  _renderBox = &box;
}

void QuarryGame::detach() {
  _renderBox = nullptr;
}

bool QuarryGame::isAttached() const {
  return _renderBox != nullptr && _renderBox->buildContext() != nullptr;
}

void QuarryGame::pauseEngine() {
  _pausedBecauseBackgrounded = false;
  _paused = true;
  if (_renderBox != nullptr && _renderBox->gameLoop() != nullptr) _renderBox->gameLoop()->stop();
}

void QuarryGame::resumeEngine() {
  _pausedBecauseBackgrounded = false;
  _paused = false;
  if (_renderBox != nullptr && _renderBox->gameLoop() != nullptr) _renderBox->gameLoop()->start();
}

void QuarryGame::lifecycleStateChange(AppLifecycleState state) {
  switch (state) {
    case AppLifecycleState::resumed:
    case AppLifecycleState::inactive:
      if (_pausedBecauseBackgrounded) resumeEngine();
      break;
    case AppLifecycleState::paused:
    case AppLifecycleState::hidden:
    case AppLifecycleState::detached:
      // pauseEngine clears the flag, so it is set afterwards. With hidden followed by paused, the
      // second state finds _paused true and leaves the flag, and resumed restarts the game; after
      // a direct pauseEngine the flag stays false and resumed does nothing.
      if (!_paused) {
        pauseEngine();
        _pausedBecauseBackgrounded = true;
      }
      break;
  }
}

Vector2 QuarryGame::convertGlobalToLocalCoordinate(Vector2 global) const {
  if (_renderBox != nullptr && _renderBox->buildContext() != nullptr) {
    return _renderBox->buildContext()->globalToLocal(global);
  }
  return global;
}

GestureDetectorBuilder& QuarryGame::gestureDetectors() {
  if (!_gestureDetectors) _gestureDetectors = std::make_unique<GestureDetectorBuilder>([this] { refreshWidget(); });
  return *_gestureDetectors;
}

void QuarryGame::refreshWidget(bool) {
  const std::uint64_t version = _listenersVersion;
  const std::size_t count = _listeners.size();
  for (std::size_t i = 0; i < count; ++i) {
    // A copy, because the callback may change _listeners and destroy or move the stored function
    // while it runs. The version check then turns such a change into an error.
    const auto callback = _listeners[i].callback;
    callback();
    if (_listenersVersion != version) {
      throw std::logic_error("Concurrent modification of the game-state listeners during refreshWidget");
    }
  }
}

int QuarryGame::addGameStateListener(std::function<void()> listener) {
  const int id = _nextListenerId++;
  _listeners.push_back({id, std::move(listener)});
  ++_listenersVersion;
  return id;
}

void QuarryGame::removeGameStateListener(int id) {
  std::erase_if(_listeners, [id](const Listener& l) { return l.id == id; });
  ++_listenersVersion;
}

}  // namespace quill::engine
