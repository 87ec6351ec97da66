#pragma once
// The hotbar of each character on this device, kept apart from the sheet
// under "hotbar_v1_" + character id, and the record of which server
// character (if any) is being played.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::client {

class Preferences;

struct HotbarLocalSnapshot {
  std::vector<std::optional<std::int64_t>> slots;
  std::optional<std::int64_t> healthPotionItemId;
  std::optional<std::int64_t> manaPotionItemId;
  bool hasPotionBinds = false;
};

class HotbarLocalStore {
 public:
  explicit HotbarLocalStore(Preferences& preferences) : _preferences(preferences) {}

  // Ids become part of a preference key; separators and case would collide
  // on some stores, so such characters are written as escapes.
  [[nodiscard]] static std::string keyFor(const std::string& characterId);
  void saveSnapshot(const std::string& characterId, const HotbarLocalSnapshot& snapshot);
  // The stored text of a snapshot, for a write made elsewhere (with a save,
  // on the save's own thread).
  [[nodiscard]] static std::string entryFor(const HotbarLocalSnapshot& snapshot);
  [[nodiscard]] std::optional<HotbarLocalSnapshot> loadSnapshot(const std::string& characterId) const;
  void remove(const std::string& characterId);

 private:
  Preferences& _preferences;
};

struct ServerPlaySession {
  std::optional<std::string> characterId;
  void begin(const std::string& id) { characterId = id; }
  void reset() { characterId.reset(); }
  [[nodiscard]] bool online() const { return characterId.has_value(); }
};

}  // namespace quill::client
