// Arbitrary bytes through the bounded parser and both decoders. Whatever
// decodes is written and read again; a message may normalise once (a writer
// may leave out what its reader keeps), after which encoding and decoding
// must be a fixed point. The one-pass readers (the server's of client frames,
// the client's of event lists) must refuse what the tree reader refuses and
// read the same messages from the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "sim/protocol/client_frame.h"
#include "sim/protocol/codec.h"
#include "sim/protocol/envelope.h"
#include "sim/protocol/wire_parse.h"

using namespace quill::sim;

namespace {

SimEvent again(const SimEvent& e) {
  auto back = simEventFromJson(wire::parseWireJson(wire::dumpWireJson(simEventToJson(e))));
  if (!back) std::abort();
  return *back;
}

SimIntent again(const SimIntent& i) {
  auto back = simIntentFromJson(wire::parseWireJson(wire::dumpWireJson(simIntentToJson(i))), "fuzz");
  if (!back) std::abort();
  return *back;
}

template <class M>
void checkFixedPoint(const M& decoded) {
  const M once = again(decoded);
  if (!(again(once) == once)) std::abort();
}

void checkClientFrame(std::string_view text, const wire::Json* parsed) {
  std::optional<ClientFrame> read;
  try {
    read = readClientFrame(text, "fuzz");
  } catch (const wire::WireDecodeError&) {
  }
  if (read.has_value() != (parsed != nullptr)) std::abort();  // the readers refuse alike
  if (read && !sameReading(*read, clientFrameFromJson(*parsed, "fuzz"))) std::abort();
  std::optional<ClientFrame> direct;
  try {
    direct = readClientFrameInOnePass(text, "fuzz");
  } catch (const wire::WireDecodeError&) {
    return;
  }
  if (direct && !sameReading(*direct, *read)) std::abort();
}

// The client's one-pass reader of event lists against the tree reader.
void checkEventList(std::string_view text, const wire::Json* parsed) {
  std::optional<std::vector<SimEvent>> viaText;
  std::optional<std::vector<SimEvent>> viaTree;
  try {
    viaText = simEventsFromWireText(text);
  } catch (const wire::WireDecodeError&) {
  }
  try {
    if (parsed != nullptr) viaTree = simEventsFromWire(*parsed);
  } catch (const wire::WireDecodeError&) {
  }
  if (viaText.has_value() != viaTree.has_value()) std::abort();
  if (viaText && !(*viaText == *viaTree)) std::abort();
}

// The client's one-pass reader of the server's frames against the tree
// reader of the message and its list.
void checkEventFrame(std::string_view text, const wire::Json* parsed) {
  std::optional<std::vector<SimEvent>> viaText;
  bool textFrame = false;
  try {
    if (auto f = simEventsFrameFromWireText(text)) {
      textFrame = true;
      viaText = std::move(f->events);
    }
  } catch (const wire::WireDecodeError&) {
    textFrame = true;
  }
  const bool treeFrame = parsed != nullptr && parsed->is_object() && parsed->contains("t") &&
                         (*parsed)["t"] == "sim_events";
  std::optional<std::vector<SimEvent>> viaTree;
  if (treeFrame) {
    try {
      viaTree = simEventsFromWire(SimEventsMessage::fromJson(*parsed).events);
    } catch (const wire::WireDecodeError&) {
    }
  }
  if (parsed == nullptr) {
    if (viaText) std::abort();  // a text the parser refuses is no frame
    return;
  }
  if (textFrame != treeFrame || viaText.has_value() != viaTree.has_value()) std::abort();
  if (viaText && !(*viaText == *viaTree)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  wire::Json json;
  try {
    json = wire::parseWireJson(text);
  } catch (const wire::WireDecodeError&) {
    checkClientFrame(text, nullptr);
    checkEventList(text, nullptr);
    checkEventFrame(text, nullptr);
    return 0;
  }
  checkClientFrame(text, &json);
  checkEventList(text, &json);
  checkEventFrame(text, &json);
  try {
    if (json.is_array()) {
      for (const auto& ev : simEventsFromWire(json)) checkFixedPoint(ev);
    } else if (json.is_object()) {
      if (auto ev = simEventFromJson(json)) checkFixedPoint(*ev);
      if (auto in = simIntentFromJson(json, "fuzz")) checkFixedPoint(*in);
    }
  } catch (const wire::WireDecodeError&) {
  }
  return 0;
}
