/*
 * Names an anchor by looking it up in a table of the nine constants, and hashes one from both
 * fractions.
 */
#include "engine/math/anchor.h"

#include <array>
#include <functional>
#include <sstream>
#include <utility>

namespace quill::engine {

namespace {

// `_valueNames`, in the order of the constants.
const std::array<std::pair<Anchor, const char*>, 9> kValueNames{{
    {{0, 0}, "topLeft"},
    {{0.5, 0}, "topCenter"},
    {{1, 0}, "topRight"},
    {{0, 0.5}, "centerLeft"},
    {{0.5, 0.5}, "center"},
    {{1, 0.5}, "centerRight"},
    {{0, 1}, "bottomLeft"},
    {{0.5, 1}, "bottomCenter"},
    {{1, 1}, "bottomRight"},
}};

}  // namespace

std::size_t Anchor::hash() const {
  // Weighting x by 31 makes the order of the fractions matter, so (0, 1) and (1, 0) need not
  // collide.
  return std::hash<double>{}(x)*31 + std::hash<double>{}(y);
}

std::string Anchor::toString() const {
  for (const auto& [anchor, name] : kValueNames) {
    if (anchor == *this) return name;
  }
  std::ostringstream out;
  out << "Anchor(" << x << ", " << y << ")";
  return out.str();
}

}  // namespace quill::engine
