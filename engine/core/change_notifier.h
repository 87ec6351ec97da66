#pragma once
// A synchronous change notifier. Listeners are plain function pointers with a
// context, so notifying costs no allocation and no type erasure on the per-frame
// paths (every position change of every component notifies its transform).
#include <cstddef>
#include <vector>

namespace quill::engine {

class ChangeNotifier {
 public:
  using Callback = void (*)(void* context);

  ChangeNotifier() = default;
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;
  virtual ~ChangeNotifier() = default;

  void addListener(Callback callback, void* context);
  // Removes one registration of (callback, context); nothing when there is none.
  void removeListener(Callback callback, void* context);

  // Member-function listeners: addListener<&T::onChanged>(this).
  template <auto Method, class T>
  void addListener(T* object) {
    addListener(&thunk<Method, T>, object);
  }
  template <auto Method, class T>
  void removeListener(T* object) {
    removeListener(&thunk<Method, T>, object);
  }

  // Calls every listener once, in registration order. A listener may add or
  // remove listeners while this runs; removed ones are not called any more and
  // added ones are called from the next notification on.
  void notifyListeners();

 private:
  template <auto Method, class T>
  static void thunk(void* context) {
    (static_cast<T*>(context)->*Method)();
  }

  struct Entry {
    Callback callback;
    void* context;
  };
  std::vector<Entry> _listeners;
  int _notifying = 0;
  bool _needsCompaction = false;
};

}  // namespace quill::engine
