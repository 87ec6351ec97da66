#pragma once
// Small fixtures for engine tests: a mounted game of a given size and
// components that write their lifecycle hooks into a shared log.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/camera/camera_component.h"
#include "engine/camera/world.h"
#include "engine/components/position_component.h"
#include "engine/core/future.h"
#include "engine/game/game_widget/game_host.h"
#include "engine/game/quarry_game.h"
#include "engine/rendering/recording_canvas.h"

namespace quill::engine::testing {

using Log = std::vector<std::string>;

// A game whose canvas size is known, loaded and mounted, with its first
// lifecycle processing done (camera and world mounted).
inline std::shared_ptr<QuarryGame> makeMountedGame(Vector2 size = {800, 600}) {
  auto game = std::make_shared<QuarryGame>(std::make_shared<CameraComponent>(), std::make_shared<World>());
  game->onGameResize(size);
  (void)game->load();
  game->mount();
  game->update(0);
  return game;
}

// Writes "<name>.<hook>" into the log for every lifecycle hook; its load
// is asynchronous when `asyncLoad` is set and completes with finishLoad().
class LoggingComponent : public PositionComponent {
 public:
  LoggingComponent(std::string name, Log& log, bool asyncLoad = false, std::int64_t priority = 0)
      : PositionComponent({.priority = priority}), _name(std::move(name)), _log(log), _async(asyncLoad) {}

  Future<void> onLoad() override {
    ++loads;
    _log.push_back(_name + ".onLoad");
    if (!_async) return {};
    _promise = Promise<void>();
    return _promise->future();
  }
  void finishLoad() { _promise->complete(); }
  void failLoad() { _promise->fail(std::make_exception_ptr(std::runtime_error("load failed"))); }
  void onMount() override { _log.push_back(_name + ".onMount"); }
  void onRemove() override { _log.push_back(_name + ".onRemove"); }
  void onGameResize(Vector2 size) override {
    ++resizes;
    lastSize = size;
    PositionComponent::onGameResize(size);
  }
  void onChildrenChanged(Component& child, ChildrenChangeType type) override {
    const auto* named = dynamic_cast<LoggingComponent*>(&child);
    _log.push_back(_name + (type == ChildrenChangeType::added ? ".childAdded(" : ".childRemoved(") +
                   (named != nullptr ? named->name() : std::string("?")) + ")");
  }
  void update(double dt) override {
    updates.push_back(dt);
    _log.push_back(_name + ".update");
  }

  [[nodiscard]] const std::string& name() const { return _name; }

  int loads = 0;
  int resizes = 0;
  std::optional<Vector2> lastSize;
  std::vector<double> updates;

 private:
  std::string _name;
  Log& _log;
  bool _async;
  std::optional<Promise<void>> _promise;
};

// The entries of `log` that end with `suffix`, in order.
inline Log entriesEndingWith(const Log& log, const std::string& suffix) {
  Log out;
  for (const auto& e : log) {
    if (e.size() >= suffix.size() && e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0) {
      out.push_back(e);
    }
  }
  return out;
}

// The toolkit side of a host, driven by hand.
class FakePlatform : public GameHostPlatform {
 public:
  void requestRepaint() override { ++repaints; }
  [[nodiscard]] Vector2 globalToLocal(Vector2 global) const override { return global - origin; }
  std::unique_ptr<FrameTicker> createTicker() override {
    auto t = std::make_unique<ManualTicker>();
    ticker = t.get();
    return t;
  }
  void scheduleMicrotask(std::function<void()> task) override { microtasks.push_back(std::move(task)); }
  void rebuild() override { ++rebuilds; }
  void requestFocus() override { focused = true; }
  [[nodiscard]] bool hasPrimaryFocus() const override { return focused; }
  void runMicrotasks() {
    auto tasks = std::move(microtasks);
    microtasks.clear();
    for (auto& t : tasks) t();
  }

  Vector2 origin{10, 20};
  ManualTicker* ticker = nullptr;
  std::vector<std::function<void()>> microtasks;
  int repaints = 0;
  int rebuilds = 0;
  bool focused = false;
};

// The log without the per-frame update entries.
inline Log withoutUpdates(const Log& log) {
  Log out;
  for (const auto& e : log) {
    if (e.size() < 7 || e.compare(e.size() - 7, 7, ".update") != 0) out.push_back(e);
  }
  return out;
}

}  // namespace quill::engine::testing
