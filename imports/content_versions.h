#pragma once
// The "configVersion" of every content document that has loaded, so a server
// can tell its clients which content it runs. A version is a number or the
// text of an integer; anything else reads as 0.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>

namespace quill::sim {

struct ContentVersions {
  std::int64_t items = 0;
  std::int64_t armorItems = 0;
  std::int64_t maps = 0;
  std::int64_t monsters = 0;
  std::int64_t spells = 0;
  bool operator==(const ContentVersions&) const = default;
};

class LoadedContentVersions {
 public:
  static void noteItems(const nlohmann::ordered_json& document);
  static void noteArmorItems(const nlohmann::ordered_json& document);
  static void noteMaps(const nlohmann::ordered_json& document);
  static void noteMonsters(const nlohmann::ordered_json& document);
  static void noteSpells(const nlohmann::ordered_json& document);
  [[nodiscard]] static const ContentVersions& current();
  static void reset();
};

}  // namespace quill::sim
