/*
 * Runs the queued steps as a chain: runFrom calls one step and hands it a done that calls runFrom
 * for the next index.
 */
#include "components/game/world/function_queue.h"

namespace quill::client {

FunctionQueue::FunctionQueue() : _state(std::make_shared<State>()) {}

FunctionQueue::~FunctionQueue() {
  // A step still running when the queue goes must not start the next.
  _state->cancelled = true;
  ++_state->run;
}

void FunctionQueue::enqueue(Task task) {
  _state->tasks.push_back(std::move(task));
}

void FunctionQueue::enqueueNow(std::function<void()> step) {
  enqueue([step = std::move(step)](Done done) {
    step();
    done();
  });
}

void FunctionQueue::execute(Done completed) {
  _state->cancelled = false;
  _state->running = true;
  // The new number makes the dones of an earlier run stale: runFrom then completes that run but
  // starts no step and leaves running alone.
  const std::uint64_t run = ++_state->run;
  runFrom(_state, run, 0, std::make_shared<Done>(std::move(completed)));
}

void FunctionQueue::runFrom(const std::shared_ptr<State>& state, std::uint64_t run, std::size_t index,
                            const std::shared_ptr<Done>& completed) {
  const auto finish = [&] {
    if (state->run == run) state->running = false;
    if (*completed) {
      Done once = std::move(*completed);
      *completed = nullptr;
      once();
    }
  };
  if (state->run != run || state->cancelled || index >= state->tasks.size()) return finish();
  // A copy: the step may clear the queue while it runs.
  const Task task = state->tasks[index];
  auto called = std::make_shared<bool>(false);
  // A done kept until after the State is gone finds nothing to lock and does nothing.
  std::weak_ptr<State> weak = state;
  try {
    task([weak, run, index, completed, called] {
      if (*called) return;
      *called = true;
      if (auto s = weak.lock()) runFrom(s, run, index + 1, completed);
    });
  } catch (...) {
    *called = true;
    finish();
  }
}

// The run number stays, so the done of the step still running reaches runFrom, which sees the
// cancel and calls completed.
void FunctionQueue::cancel() {
  _state->cancelled = true;
  _state->running = false;
}

void FunctionQueue::clear() {
  cancel();
  _state->tasks.clear();
}

}  // namespace quill::client
