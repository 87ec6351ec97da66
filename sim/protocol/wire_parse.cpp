#include "sim/protocol/wire_parse.h"

#include <nlohmann/json.hpp>
#include <vector>

namespace quill::sim::wire {

Json parseWireJson(std::string_view text) {
  if (text.size() > kMaxWireFrameBytes) throw WireDecodeError("wire: frame too large");
  // Entry counts of the open containers, innermost last.
  std::vector<std::size_t> open;
  open.reserve(16);
  const auto countEntry = [&open] {
    if (!open.empty() && ++open.back() > kMaxWireListLength) {
      throw WireDecodeError("wire: a list holds more entries than the wire allows");
    }
  };
  const Json::parser_callback_t bound = [&](int, Json::parse_event_t event, Json& parsed) -> bool {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        if (open.size() >= static_cast<std::size_t>(kMaxWireDepth)) {
          throw WireDecodeError("wire: nested deeper than the wire allows");
        }
        open.push_back(0);
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        open.pop_back();
        countEntry();
        break;
      case Json::parse_event_t::key:
        if (parsed.is_string() && parsed.get_ref<const std::string&>().size() > kMaxWireTextBytes) {
          throw WireDecodeError("wire: a key is longer than the wire allows");
        }
        break;
      case Json::parse_event_t::value:
        if (parsed.is_string() && parsed.get_ref<const std::string&>().size() > kMaxWireTextBytes) {
          throw WireDecodeError("wire: a text is longer than the wire allows");
        }
        countEntry();
        break;
    }
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), bound, /*allow_exceptions=*/true, /*ignore_comments=*/false);
  } catch (const nlohmann::json::exception& e) {
    throw WireDecodeError(std::string("wire: not JSON: ") + e.what());
  }
}

std::string dumpWireJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace quill::sim::wire
