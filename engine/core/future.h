#pragma once
// Completion handles for asynchronous loads. Everything runs on the UI thread,
// so a handle is a shared state with continuations and no locking: completing
// a promise runs its continuations at once, in the order they were attached,
// and attaching to a settled handle runs the continuation at once.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace quill::engine {

struct Unit {};

template <class T>
class Promise;

template <class T = void>
class Future {
 public:
  using Value = std::conditional_t<std::is_void_v<T>, Unit, T>;

  // An empty handle: "no load was started".
  Future() = default;

  [[nodiscard]] static Future ready(Value value = Value{}) {
    Future f(std::make_shared<State>());
    f._state->settle(std::move(value), nullptr, f);
    return f;
  }
  [[nodiscard]] static Future failed(std::exception_ptr error) {
    Future f(std::make_shared<State>());
    f._state->settle(std::nullopt, std::move(error), f);
    return f;
  }

  [[nodiscard]] bool valid() const { return _state != nullptr; }
  [[nodiscard]] bool isDone() const { return _state && _state->done; }
  [[nodiscard]] bool hasError() const { return _state && _state->error != nullptr; }
  [[nodiscard]] std::exception_ptr error() const { return _state ? _state->error : nullptr; }
  // The value of a settled, successful handle; rethrows the error of a failed one.
  [[nodiscard]] const Value& value() const {
    if (!_state || !_state->done) throw std::logic_error("Future is not completed");
    if (_state->error) std::rethrow_exception(_state->error);
    return *_state->value;
  }

  // Runs `callback` with this handle once it is settled.
  void then(std::function<void(const Future&)> callback) const {
    if (!_state) throw std::logic_error("then() on an empty Future");
    if (_state->done) {
      callback(*this);
      return;
    }
    // The state does not hold a handle to itself: a handle that never settles
    // is freed with its last promise and handles.
    _state->continuations.push_back(std::move(callback));
  }

  // A handle that settles when this one does, after `step` ran on success; the
  // error of this handle or of `step` passes on.
  template <class F>
  [[nodiscard]] Future<void> thenRun(F step) const;

  [[nodiscard]] bool operator==(const Future& o) const { return _state == o._state; }

 private:
  friend class Promise<T>;
  template <class>
  friend class Future;

  struct State {
    bool done = false;
    std::optional<Value> value;
    std::exception_ptr error;
    std::vector<std::function<void(const Future&)>> continuations;

    void settle(std::optional<Value> v, std::exception_ptr e, const Future& self) {
      if (done) throw std::logic_error("Future already completed");
      done = true;
      value = std::move(v);
      error = std::move(e);
      auto pending = std::move(continuations);
      continuations.clear();
      for (auto& c : pending) c(self);
    }
  };

  explicit Future(std::shared_ptr<State> state) : _state(std::move(state)) {}
  std::shared_ptr<State> _state;
};

template <class T = void>
class Promise {
 public:
  using Value = typename Future<T>::Value;

  Promise() : _state(std::make_shared<typename Future<T>::State>()) {}

  [[nodiscard]] Future<T> future() const { return Future<T>(_state); }
  void complete(Value value = Value{}) { _state->settle(std::move(value), nullptr, future()); }
  void fail(std::exception_ptr error) { _state->settle(std::nullopt, std::move(error), future()); }

 private:
  std::shared_ptr<typename Future<T>::State> _state;
};

template <class T>
template <class F>
Future<void> Future<T>::thenRun(F step) const {
  Promise<void> next;
  then([next, step = std::move(step)](const Future& settled) mutable {
    if (settled.hasError()) {
      next.fail(settled.error());
      return;
    }
    try {
      step(settled);
    } catch (...) {
      next.fail(std::current_exception());
      return;
    }
    next.complete();
  });
  return next.future();
}

}  // namespace quill::engine
