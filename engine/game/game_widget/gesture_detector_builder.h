#pragma once
// The pointer recognizers that the game's input dispatchers asked for. Several
// components share one recognizer of a type; it goes with the last of them.
// Every first registration and last removal of a type tells the host to
// rebuild, so it feeds pointer events to the new set.
#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <vector>

namespace quill::engine {

class GestureRecognizer;

class GestureDetectorBuilder {
 public:
  using Factory = std::function<std::shared_ptr<GestureRecognizer>()>;

  explicit GestureDetectorBuilder(std::function<void()> refresh) : _refresh(std::move(refresh)) {}

  // `constructor` makes the recognizer and `initializer` sets its callbacks.
  template <class T>
  void add(std::function<std::shared_ptr<T>()> constructor, std::function<void(T&)> initializer) {
    add(std::type_index(typeid(T)), [constructor = std::move(constructor), initializer = std::move(initializer)] {
      std::shared_ptr<T> r = constructor();
      initializer(*r);
      return std::shared_ptr<GestureRecognizer>(r);
    });
  }
  void add(std::type_index type, Factory factory);
  // Throws when the type was never added.
  void remove(std::type_index type);
  template <class T>
  void remove() {
    remove(std::type_index(typeid(T)));
  }

  // The recognizers to feed pointer events to; empty when none is registered.
  [[nodiscard]] std::vector<std::shared_ptr<GestureRecognizer>> build();
  [[nodiscard]] bool empty() const { return _counts.empty(); }
  [[nodiscard]] int count(std::type_index type) const;

 private:
  std::map<std::type_index, Factory> _factories;
  std::map<std::type_index, int> _counts;
  std::map<std::type_index, std::shared_ptr<GestureRecognizer>> _instances;
  std::function<void()> _refresh;
};

}  // namespace quill::engine
