// What the hero's own source files share, and nothing outside them includes.
#pragma once

#include <cstdint>

namespace quill::client {
namespace {

inline int signOf(std::int64_t v) {
  return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

}  // namespace
}  // namespace quill::client
