#pragma once
// Helpers shared by the message family tests: key order of a written object
// and typed decoding that fails the running test instead of crashing on a
// missing or mistyped record.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/protocol/codec.h"

namespace quill::sim::test {

using wire::Json;

// The keys of an object in the order they were written.
inline std::vector<std::string> keysOf(const Json& obj) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : obj.items()) keys.push_back(k);
  return keys;
}

// The written keys without "type", which every message leads with.
inline std::vector<std::string> keysAfterType(const Json& obj) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : obj.items()) {
    if (k != "type") keys.push_back(k);
  }
  return keys;
}

// Kept out of the test bodies: with the parser inlined into them, g++ 12 at
// -O3 reports a false array-bounds overflow on concatenated message texts.
[[gnu::noinline]] inline Json parseText(const std::string& text) {
  return Json::parse(text);
}

// A default record comes back on failure so the test goes on to report its
// other checks; the failure itself is already recorded.
template <EventRecord T>
T decodeEvent(const Json& obj) {
  const auto event = simEventFromJson(obj);
  if (!event) {
    ADD_FAILURE() << "did not decode: " << obj.dump();
    return T{};
  }
  const T* record = event->as<T>();
  if (!record) {
    ADD_FAILURE() << "decoded as " << event->tag() << ", not " << EventTraits<T>::tag << ": " << obj.dump();
    return T{};
  }
  return *record;
}
template <EventRecord T>
T decodeEvent(const std::string& text) {
  return decodeEvent<T>(parseText(text));
}
template <EventRecord T>
T decodeEvent(const char* text) {
  return decodeEvent<T>(parseText(text));
}

template <IntentRecord T>
T decodeIntent(const Json& obj, const std::string& sender = "p1") {
  const auto intent = simIntentFromJson(obj, sender);
  if (!intent) {
    ADD_FAILURE() << "did not decode: " << obj.dump();
    return T{};
  }
  const T* record = intent->as<T>();
  if (!record) {
    ADD_FAILURE() << "decoded as " << intent->tag() << ", not " << IntentTraits<T>::tag << ": " << obj.dump();
    return T{};
  }
  return *record;
}
template <IntentRecord T>
T decodeIntent(const std::string& text, const std::string& sender = "p1") {
  return decodeIntent<T>(parseText(text), sender);
}
template <IntentRecord T>
T decodeIntent(const char* text, const std::string& sender = "p1") {
  return decodeIntent<T>(parseText(text), sender);
}

// For tests that look at the record through the event itself. It throws
// because there is no neutral event to hand back.
inline SimEvent decodeAnyEvent(const std::string& text) {
  auto event = simEventFromJson(parseText(text));
  if (!event) throw std::runtime_error("did not decode: " + text);
  return *event;
}

}  // namespace quill::sim::test
