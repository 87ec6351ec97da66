#pragma once
// Which ability each unique item of the pack grants, from
// "assets/import/unique_abilities.json": {"abilities": [{"itemClassId": n,
// "label": text, "<ability number>": number, ...}]}. The import keeps the
// checked document; the unique-item rules build their records from it.
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace quill::sim {

class UniqueAbilityImport {
 public:
  static constexpr const char* path = "assets/import/unique_abilities.json";

  // Strict memoised load: no file means no abilities; bad JSON, a row that is no object
  // or has no whole "itemClassId", or an id listed twice throws to every
  // caller naming the file and the row.
  static void load();
  [[nodiscard]] static bool isLoaded();
  [[nodiscard]] static const std::string& lastError();
  // The loaded document, or none.
  [[nodiscard]] static std::shared_ptr<const nlohmann::ordered_json> document();
  // Grows with every successful load and reset, so readers know to rebuild.
  [[nodiscard]] static std::uint64_t revision() noexcept;
  static void reset();
};

}  // namespace quill::sim
