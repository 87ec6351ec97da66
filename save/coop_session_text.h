#pragma once

// The few text helpers the session's two units share: the session proper
// and its keeping of guests' sheets and trade holds.

#include <QRandomGenerator>
#include <string>

#include "sim/protocol/wire_parse.h"

namespace quill::client::coop_text {

// A token opens the hosted world to one character, so it must not be guessable.
inline std::string newToken() {
  QRandomGenerator* random = QRandomGenerator::system();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token = "coop-";
  for (int i = 0; i < 32; ++i) token += kHex[random->bounded(16)];
  return token;
}

inline std::string textOr(const sim::wire::Json& object, const char* key, std::string fallback = {}) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

}  // namespace quill::client::coop_text
