#pragma once
// Codecs for records that other areas own and read themselves.
#include <stdexcept>
#include <string>

#include "sim/protocol/wire_schema.h"

namespace quill::sim::wire {

// A record of another area, whose reader cannot know the wire's error type
// and reports a value of the wrong JSON kind with std::invalid_argument. The
// wire turns that into its own decode error, so the connection's edge, which
// catches decode errors, sees a bad message and not an unknown failure.
template <class R>
struct ForeignRecordCodec : RecordCodec<R> {
  void read(const Json& v, R& out, std::string_view key) const {
    try {
      RecordCodec<R>::read(v, out, key);
    } catch (const std::invalid_argument& e) {
      throw WireDecodeError("wire: \"" + std::string(key) + "\": " + e.what());
    }
  }
  void read(const Json& v, std::optional<R>& out, std::string_view key) const {
    try {
      RecordCodec<R>::read(v, out, key);
    } catch (const std::invalid_argument& e) {
      throw WireDecodeError("wire: \"" + std::string(key) + "\": " + e.what());
    }
  }
};

}  // namespace quill::sim::wire
