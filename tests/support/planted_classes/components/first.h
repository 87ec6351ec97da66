#pragma once
// A planted fault for the class name check: Twice is defined again in
// second.h, under the same namespace.
namespace quill::client {

class Twice {
 public:
  int count() const;
};

// Names that stay the file's own, or are no definitions at all.
class Declared;
enum class Mode { a, b };
struct Outer {
  struct Inner {};
};

namespace {
struct Hidden {};
}  // namespace

}  // namespace quill::client
