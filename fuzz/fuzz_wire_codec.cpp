// Arbitrary bytes through the bounded parser and both decoders; whatever
// decodes is encoded again and must decode to an equal message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "sim/protocol/codec.h"
#include "sim/protocol/wire_parse.h"

using namespace quill::sim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  wire::Json json;
  try {
    json = wire::parseWireJson(text);
  } catch (const wire::WireDecodeError&) {
    return 0;
  }
  try {
    if (json.is_array()) {
      for (const auto& ev : simEventsFromWire(json)) {
        const auto again = simEventFromJson(wire::parseWireJson(wire::dumpWireJson(simEventToJson(ev))));
        if (!again || !(*again == ev)) std::abort();
      }
    } else if (json.is_object()) {
      if (auto ev = simEventFromJson(json)) {
        const auto again = simEventFromJson(wire::parseWireJson(wire::dumpWireJson(simEventToJson(*ev))));
        if (!again || !(*again == *ev)) std::abort();
      }
      if (auto in = simIntentFromJson(json, "fuzz")) {
        const auto again = simIntentFromJson(wire::parseWireJson(wire::dumpWireJson(simIntentToJson(*in))), "fuzz");
        if (!again || !(*again == *in)) std::abort();
      }
    }
  } catch (const wire::WireDecodeError&) {
  }
  return 0;
}
