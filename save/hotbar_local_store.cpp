/*
 * Keeps one hotbar per character as a JSON text in the preferences, under a key built from the
 * character id. Writing and reading both pass the slots through sanitizedSlots, so a stored or
 * loaded bar has a fixed length and only ids the hotbar authority lets through. Loading accepts
 * both a bare array of slots and an object that may also carry potion binds; saving writes the
 * object form.
 */
#include "save/hotbar_local_store.h"

#include <nlohmann/json.hpp>

#include "client/core/preferences.h"
#include "sim/core/numbers.h"
#include "sim/items/hotbar_authority.h"

namespace quill::client {
namespace {

using Json = nlohmann::ordered_json;

// The result has exactly kSlotCount slots: extra entries are ignored and a short or empty list is
// filled up with empty slots. An entry that is no number reaches sanitizeId as no id, so it keeps
// its position and the later slots don't shift.
sim::HotbarSlots sanitizedSlots(const Json& list) {
  sim::HotbarSlots slots;
  for (const Json& v : list) {
    if (slots.size() == sim::HotbarAuthority::kSlotCount) break;
    std::optional<std::int64_t> id;
    if (v.is_number_integer()) id = v.get<std::int64_t>();
    if (v.is_number_float()) id = sim::saturatingInt(v.get<double>());
    slots.push_back(sim::HotbarAuthority::sanitizeId(id));
  }
  slots.resize(sim::HotbarAuthority::kSlotCount);
  return slots;
}

// A missing key, a null and a text all read as none; a fractional number is converted with
// saturation.
std::optional<std::int64_t> intOrNone(const Json& obj, const char* key) {
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  return it->is_number_float() ? sim::saturatingInt(it->get<double>()) : it->get<std::int64_t>();
}

}  // namespace

std::string HotbarLocalStore::keyFor(const std::string& characterId) {
  std::string key = "hotbar_v1_";
  for (const char c : characterId) {
    // The percent sign is not in the plain set, so it is escaped too and two different ids can't
    // give the same key. "Ab" becomes "hotbar_v1_%41b".
    const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (plain) {
      key.push_back(c);
    } else {
      constexpr char kHex[] = "0123456789abcdef";
      // char may be signed; without the cast a byte above 127 could give a negative index into
      // kHex.
      const auto u = static_cast<unsigned char>(c);
      key += '%';
      key.push_back(kHex[u >> 4]);
      key.push_back(kHex[u & 15]);
    }
  }
  return key;
}

// An empty id is ignored, since it would otherwise share one key among all characters without an
// id.
void HotbarLocalStore::saveSnapshot(const std::string& characterId, const HotbarLocalSnapshot& snapshot) {
  if (characterId.empty()) return;
  _preferences.setString(keyFor(characterId), entryFor(snapshot));
  _preferences.flush();
}

std::string HotbarLocalStore::entryFor(const HotbarLocalSnapshot& snapshot) {
  Json slots = Json::array();
  Json raw = Json::array();
  for (const auto& s : snapshot.slots) raw.push_back(s ? Json(*s) : Json());
  for (const auto& s : sanitizedSlots(raw)) slots.push_back(s ? Json(*s) : Json());
  Json out = {{"slots", std::move(slots)}};
  // The two keys are written together or not at all. A null says the bind was recorded as empty,
  // while absent keys say no binds were recorded; loadSnapshot tells these apart by the keys'
  // presence.
  if (snapshot.hasPotionBinds) {
    out["healthPotionItemId"] = snapshot.healthPotionItemId ? Json(*snapshot.healthPotionItemId) : Json();
    out["manaPotionItemId"] = snapshot.manaPotionItemId ? Json(*snapshot.manaPotionItemId) : Json();
  }
  return out.dump();
}

std::optional<HotbarLocalSnapshot> HotbarLocalStore::loadSnapshot(const std::string& characterId) const {
  if (characterId.empty()) return std::nullopt;
  const auto text = _preferences.getString(keyFor(characterId));
  if (!text || text->empty()) return std::nullopt;
  // With exceptions turned off, broken text comes back as a discarded value and is treated as no
  // snapshot.
  const Json parsed = Json::parse(*text, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  HotbarLocalSnapshot snapshot;
  // A bare array holds slots only, so hasPotionBinds stays false.
  if (parsed.is_array()) {
    snapshot.slots = sanitizedSlots(parsed);
    return snapshot;
  }
  if (!parsed.is_object()) return std::nullopt;
  const auto slots = parsed.find("slots");
  snapshot.slots = sanitizedSlots(slots != parsed.end() && slots->is_array() ? *slots : Json::array());
  // Tests for the keys and not their values, so a null bind still counts as recorded.
  snapshot.hasPotionBinds = parsed.contains("healthPotionItemId") || parsed.contains("manaPotionItemId");
  snapshot.healthPotionItemId = sim::HotbarAuthority::sanitizeHealthPotionBind(intOrNone(parsed, "healthPotionItemId"));
  snapshot.manaPotionItemId = sim::HotbarAuthority::sanitizeManaPotionBind(intOrNone(parsed, "manaPotionItemId"));
  return snapshot;
}

void HotbarLocalStore::remove(const std::string& characterId) {
  if (characterId.empty()) return;
  _preferences.remove(keyFor(characterId));
  _preferences.flush();
}

}  // namespace quill::client
