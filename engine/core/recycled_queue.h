#pragma once
// A first-in first-out ring of reusable elements. Elements are made by a
// factory and never dropped while the queue lives: a removed element is
// disposed and waits for reuse, so queueing allocates nothing once the ring is
// warm. Elements removed from inside the live range during an iteration are
// recorded as holes and squeezed out when the iteration ends, so removal never
// shifts the ring while it is being walked, and elements added during an
// iteration are visited by that same iteration.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quill::engine {

template <class T>
class RecycledQueue {
 public:
  explicit RecycledQueue(std::function<T()> factory) : _factory(std::move(factory)) {
    _elements.reserve(8);
    for (int i = 0; i < 8; ++i) _elements.push_back(_factory());
  }

  [[nodiscard]] bool isEmpty() const { return _start == -1; }
  [[nodiscard]] bool isNotEmpty() const { return !isEmpty(); }
  [[nodiscard]] int capacity() const { return static_cast<int>(_elements.size()); }
  [[nodiscard]] int length() const {
    if (isEmpty()) return 0;
    return _end >= _start ? _end - _start + 1 : _end + capacity() - _start + 1;
  }
  [[nodiscard]] T& first() {
    requireNotEmpty();
    return _elements[_start];
  }
  [[nodiscard]] T& last() {
    requireNotEmpty();
    return _elements[_end];
  }

  // A recycled element at the end of the queue for the caller to fill in. The
  // reference is valid until the next addLast.
  T& addLast() {
    const int len = capacity();
    if (isEmpty()) {
      if (len == 0) _elements.push_back(_factory());
      _start = 0;
      _end = 0;
    } else if (_end >= _start) {
      ++_end;
      if (_end == len) {
        if (_start > 0) {
          _end = 0;
        } else {
          _elements.push_back(_factory());
        }
      }
    } else if (_end + 1 == _start) {
      const int grow = std::min(len, 32);
      std::vector<T> fresh;
      fresh.reserve(grow);
      for (int i = 0; i < grow; ++i) fresh.push_back(_factory());
      _elements.insert(_elements.begin() + _start, std::make_move_iterator(fresh.begin()),
                       std::make_move_iterator(fresh.end()));
      _start += grow;
      if (_current > _end) _current += grow;
      for (int& hole : _holes) {
        if (hole > _end) hole += grow;
      }
      ++_end;
    } else {
      ++_end;
    }
    return _elements[_end];
  }

  // Starts an iteration: moveNext then steps through the live elements in order.
  void iterator() {
    compactHoles();
    _current = -2;
  }

  bool moveNext() {
    if (isEmpty() || _current == -1) return false;
    if (_current == -2) {
      _current = _start;
      return true;
    }
    if (_current == _end) {
      _current = -1;
      compactHoles();
      return false;
    }
    ++_current;
    if (_current == capacity()) _current = 0;
    return true;
  }

  [[nodiscard]] T& current() {
    if (_current < 0) throw std::logic_error("RecycledQueue: no current element");
    return _elements[_current];
  }

  // Removes the current element of a running iteration.
  void removeCurrent() {
    if (_current < 0) throw std::logic_error("RecycledQueue: removeCurrent outside an iteration");
    _elements[_current].dispose();
    if (_start == _end) {
      _start = _end = _current = -1;
    } else if (_current == _start) {
      ++_start;
      if (_start == capacity()) _start = 0;
    } else {
      _holes.push_back(_current);
    }
  }

  // Visits every slot of the live range in order, holes included (a hole holds
  // a disposed element); the visitor must not add or remove elements.
  template <class F>
  void forEachLive(F&& visit) {
    if (isEmpty()) return;
    for (int i = _start;; i = (i + 1 == capacity()) ? 0 : i + 1) {
      visit(_elements[i]);
      if (i == _end) break;
    }
  }

  // "RecycledQueue" followed by the live elements in the short form of a list.
  [[nodiscard]] std::string toString(const std::function<std::string(const T&)>& describe) {
    std::string out = "RecycledQueue(";
    bool firstItem = true;
    forEachLive([&](const T& e) {
      if (!firstItem) out += ", ";
      out += describe(e);
      firstItem = false;
    });
    return out + ")";
  }

 private:
  void requireNotEmpty() const {
    if (isEmpty()) throw std::logic_error("RecycledQueue is empty");
  }

  // Moves the live elements down over the holes; the disposed ones take the
  // slots freed behind the last live element.
  void compactHoles() {
    if (_holes.empty()) return;
    std::sort(_holes.begin(), _holes.end(), [this](int a, int b) { return offset(a) < offset(b); });
    const int len = capacity();
    int write = _start;
    std::size_t nextHole = 0;
    int last = _start;
    for (int read = _start;; read = (read + 1 == len) ? 0 : read + 1) {
      if (nextHole < _holes.size() && _holes[nextHole] == read) {
        ++nextHole;
      } else {
        if (write != read) std::swap(_elements[write], _elements[read]);
        last = write;
        write = (write + 1 == len) ? 0 : write + 1;
      }
      if (read == _end) break;
    }
    _end = last;
    _holes.clear();
  }

  [[nodiscard]] int offset(int index) const { return index >= _start ? index - _start : index + capacity() - _start; }

  std::function<T()> _factory;
  int _start = -1;
  int _end = -1;
  int _current = -1;
  std::vector<T> _elements;
  std::vector<int> _holes;
};

}  // namespace quill::engine
