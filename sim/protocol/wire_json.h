#pragma once
// The JSON tree the wire speaks: objects keep insertion order, because the
// key order of every message is part of its format.
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>

namespace quill::sim::wire {

using Json = nlohmann::ordered_json;

// A message that cannot be read: a value of a JSON kind that its reader does
// not accept, or input beyond the wire's bounds. Thrown by the decoders and
// caught by the link or the server at the connection's edge.
class WireDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bounds on what a peer may send. Larger input is refused, never allocated.
inline constexpr int kMaxWireDepth = 64;
inline constexpr std::size_t kMaxWireListLength = 100'000;
inline constexpr std::size_t kMaxWireTextBytes = 1024 * 1024;
// Keys of one object. Far below the list bound: no message has more than a
// few dozen keys, and the largest maps the wire carries (bags, price tables)
// stay well inside it.
inline constexpr std::size_t kMaxWireObjectKeys = 4096;

}  // namespace quill::sim::wire
