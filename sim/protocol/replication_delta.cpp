#include "sim/protocol/replication_delta.h"

#include <openssl/rand.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_set>

#include "sim/core/text.h"
#include "sim/protocol/wire_read.h"

namespace quill::sim {

using wire::Json;

namespace {

// Keys compare by UTF-16 code units, which differs from UTF-8 byte order only
// between characters above U+E000 and those outside the basic plane.
std::u16string utf16Key(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    char32_t cp = b;
    std::size_t n = 1;
    if (b >= 0xF0 && i + 3 < s.size()) {
      cp = ((b & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
      n = 4;
    } else if (b >= 0xE0 && i + 2 < s.size()) {
      cp = ((b & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
      n = 3;
    } else if (b >= 0xC0 && i + 1 < s.size()) {
      cp = ((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
      n = 2;
    }
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return out;
}

std::string plainText(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string:
      return v.get<std::string>();
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return v.get<bool>() ? "true" : "false";
    default:
      return v.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

}  // namespace

std::string jsonFingerprint(const Json& object) {
  std::vector<std::pair<std::u16string, const Json::object_t::value_type*>> keys;
  if (!object.is_object()) return {};
  for (const auto& entry : object.get_ref<const Json::object_t&>()) keys.emplace_back(utf16Key(entry.first), &entry);
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [sortKey, entry] : keys) {
    out += entry->first;
    out += '=';
    out += plainText(entry->second);
    out += ';';
  }
  return out;
}

P2pEntityReplicationState::Diff P2pEntityReplicationState::diffPoses(const std::vector<Json>& poses) {
  Diff diff;
  std::unordered_set<std::int64_t> seen;
  for (const auto& pose : poses) {
    const Json* idValue = wire::presentValue(pose, "id");
    if (idValue == nullptr) continue;
    const std::int64_t id = wire::readInt(*idValue, "id");
    seen.insert(id);
    std::string fingerprint = jsonFingerprint(pose);
    const std::string* known = _baseline.get(id);
    if (known == nullptr || *known != fingerprint) {
      _baseline.insert_or_assign(id, std::move(fingerprint));
      diff.changedPoses.push_back(pose);
    }
  }
  for (const auto& [id, fingerprint] : _baseline) {
    if (!seen.contains(id)) diff.removedIds.push_back(id);
  }
  for (const std::int64_t id : diff.removedIds) _baseline.erase(id);
  return diff;
}

void P2pEntityReplicationState::absorbFullBaseline(const std::vector<std::int64_t>& ids, std::int64_t sequence) {
  _sequence = sequence;
  _baseline.clear();
  for (const std::int64_t id : ids) _baseline.insert_or_assign(id, std::string());
}

std::string newSimEpoch() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("secure random source failed");
  constexpr char kHex[] = "0123456789abcdef";
  std::string out(16, '0');
  for (std::size_t i = 0; i < 16; ++i) out[i] = kHex[bytes[i] & 0x0F];
  return out;
}

bool simWelcomeFromRestartedServer(std::int64_t lastAppliedTick, const std::optional<std::string>& knownEpoch,
                                   const std::optional<std::string>& welcomeEpoch, std::int64_t welcomeTick) {
  if (knownEpoch && welcomeEpoch) return *knownEpoch != *welcomeEpoch;
  return welcomeTick < lastAppliedTick;
}

bool snapshotReasonIsFullReplace(const std::optional<std::string>& reason) {
  if (!reason) return true;
  return *reason == "login" || *reason == "reconnect" || *reason == "recovery" || *reason == "manual_refresh";
}

bool shouldProjectMonstersFromWorldSnapshot(const std::optional<std::string>& reason) {
  return snapshotReasonIsFullReplace(reason) || *reason == "floor_interest_changed" || *reason == "teleport";
}

bool snapshotReasonAppliesGameplayProjection(const std::optional<std::string>& reason) {
  return !reason || *reason != "online_roster";
}

bool SimAuthMessages::isRejection(std::string_view message) {
  const std::string text = toLowerAscii(trimAscii(message));
  const auto endsWith = [&](std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  return endsWith("invalid token") || endsWith("signed in on another device or session expired");
}

}  // namespace quill::sim
