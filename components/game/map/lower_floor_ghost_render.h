#pragma once
// Set only while the floors seen below are drawn through the holes of the
// floor shown: a ground field of another floor draws then, and only then.
#include <utility>

namespace quill::client {

class LowerFloorGhostRender {
 public:
  [[nodiscard]] static bool active() { return _active; }
  // Runs `body` with the flag set; the flag is put back as it was also
  // when the body throws.
  template <typename Body>
  static void run(Body&& body) {
    struct Restore {
      bool was;
      ~Restore() { _active = was; }
    } restore{_active};
    _active = true;
    std::forward<Body>(body)();
  }

 private:
  static inline bool _active = false;
};

}  // namespace quill::client
