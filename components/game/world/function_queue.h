#pragma once
// Small pieces beside the game loop: the queue of deferred steps the hero
// chains a walk and the action at its end with, and the client's rule for
// targeting and harming other players.
#include <functional>
#include <memory>
#include <vector>

namespace quill::client {

// Steps run one after another, each finishing (calling its `done`) before
// the next starts. A cancel lets the running step finish and stops before the
// next; the tasks stay, so a second run runs them again until `clear`. A
// step that throws ends its run: the rest is not run and the run completes.
class FunctionQueue {
 public:
  using Done = std::function<void()>;
  using Task = std::function<void(Done done)>;

  FunctionQueue();
  ~FunctionQueue();

  void enqueue(Task task);
  // A step that finishes at once.
  void enqueueNow(std::function<void()> step);
  // Runs the tasks; `completed` is called once, when the run stops.
  void execute(Done completed = nullptr);
  void cancel();
  void clear();

  [[nodiscard]] bool running() const { return _state->running; }
  [[nodiscard]] bool cancelled() const { return _state->cancelled; }
  [[nodiscard]] std::size_t size() const { return _state->tasks.size(); }

 private:
  struct State {
    std::vector<Task> tasks;
    bool running = false;
    bool cancelled = false;
    std::uint64_t run = 0;  // the current run, so a stale done does nothing
  };
  static void runFrom(const std::shared_ptr<State>& state, std::uint64_t run, std::size_t index,
                      const std::shared_ptr<Done>& completed);
  std::shared_ptr<State> _state;
};

// Other players are targeted and harmed only while PvP is on; monsters, NPCs
// and the hero itself always can be.
struct PvpPolicy {
  [[nodiscard]] static bool canTarget(bool targetIsRemotePlayer, bool pvpEnabled) {
    return !targetIsRemotePlayer || pvpEnabled;
  }
  [[nodiscard]] static bool canHarm(bool targetIsRemotePlayer, bool pvpEnabled) {
    return canTarget(targetIsRemotePlayer, pvpEnabled);
  }
};

}  // namespace quill::client
