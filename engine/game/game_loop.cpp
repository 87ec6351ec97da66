/*
 * Turns a ticker's running microsecond stamps into steps in seconds and hands them to a game
 * through its render box. While the box is attached, a tick goes through _tick to
 * gameLoopCallback, which updates the game and asks the host to repaint; drawing happens
 * separately, when paint is called. The loop lives from attach to detach, and pausing the game
 * stops it without destroying it.
 */
#include "engine/game/game_loop.h"

#include <stdexcept>

#include "engine/game/quarry_game.h"
#include "engine/rendering/canvas.h"

namespace quill::engine {

GameLoop::GameLoop(std::unique_ptr<FrameTicker> ticker, std::function<void(double)> callback)
    : _callback(std::move(callback)), _ticker(std::move(ticker)) {
  if (!_ticker) throw std::invalid_argument("GameLoop needs a ticker");
  _ticker->setCallback([this](std::int64_t elapsed) { _tick(elapsed); });
}

GameLoop::~GameLoop() {
  dispose();
}

void GameLoop::_tick(std::int64_t elapsed) {
  // Not clamped: a long stall gives one long step.
  const double dt = static_cast<double>(elapsed - _previous) / 1'000'000.0;
  // Stored before the callback, because an update may pause the game and so call stop, which
  // resets _previous to 0. Stored afterwards, the old stamp would survive and the next start would
  // give a negative step.
  _previous = elapsed;
  _callback(dt);
}

void GameLoop::start() {
  if (_ticker && !_ticker->isActive()) _ticker->start();
}

void GameLoop::stop() {
  if (_ticker) _ticker->stop();
  _previous = 0;
}

void GameLoop::dispose() {
  if (!_ticker) return;
  _ticker->stop();
  _ticker->setCallback({});
  _ticker.reset();
}

GameRenderBox::GameRenderBox(std::shared_ptr<QuarryGame> game, RenderHost* context)
    : _context(context), _game(std::move(game)) {
  if (!_game) throw std::invalid_argument("GameRenderBox needs a game");
}

GameRenderBox::~GameRenderBox() {
  if (_attached) detach();
}

void GameRenderBox::_attachGame() {
  _game->attach(*this);
  _gameLoop = std::make_unique<GameLoop>(_context->createTicker(), [this](double dt) { gameLoopCallback(dt); });
  // A paused game gets its loop unstarted; resumeEngine starts it later through gameLoop().
  if (!_game->paused()) _gameLoop->start();
}

void GameRenderBox::_detachGame() {
  _game->detach();
  if (_gameLoop) _gameLoop->dispose();
  _gameLoop.reset();
}

void GameRenderBox::attach() {
  if (_attached) return;
  if (_context == nullptr) throw std::logic_error("GameRenderBox needs a render host to attach");
  _attached = true;
  _attachGame();
}

void GameRenderBox::detach() {
  if (!_attached) return;
  _attached = false;
  _detachGame();
}

void GameRenderBox::setGame(std::shared_ptr<QuarryGame> game) {
  if (!game) throw std::invalid_argument("GameRenderBox needs a game");
  if (game == _game) return;
  // _detachGame works on _game, so the old game must let go before the pointer changes.
  if (_attached) _detachGame();
  _game = std::move(game);
  if (_attached) _attachGame();
}

void GameRenderBox::paint(Canvas& canvas, Vector2 offset) {
  CanvasSave save(canvas);
  canvas.translate(offset.x, offset.y);
  _game->render(canvas);
}

void GameRenderBox::gameLoopCallback(double dt) {
  if (!_attached) return;
  _game->update(dt);
  if (_context != nullptr) _context->requestRepaint();
}

void GameRenderBox::didChangeAppLifecycleState(AppLifecycleState state) {
  if (_attached) _game->lifecycleStateChange(state);
}

}  // namespace quill::engine
