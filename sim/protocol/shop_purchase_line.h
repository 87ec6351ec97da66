#pragma once
// One line of goods that a purchase grants: the item class, how many, and the
// element and instance id the granted item received.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace quill::sim {
namespace wire {
class WireObject;
class WireWriter;
}

struct ShopPurchaseLine {
  std::int64_t itemClassId = 0;
  std::int64_t count = 1;
  std::optional<std::string> attackElement;
  std::optional<std::string> itemInstanceId;

  bool operator==(const ShopPurchaseLine&) const = default;

  // "itemClassId", "count", then "attackElement" and "itemInstanceId" when set.
  [[nodiscard]] static nlohmann::ordered_json toJson(const ShopPurchaseLine& line);
  // The text of that object, written without building it.
  static void writeText(const ShopPurchaseLine& line, wire::WireWriter& w);
  // Missing keys read their defaults (count 1); a value of the wrong JSON kind
  // throws wire::WireDecodeError.
  [[nodiscard]] static ShopPurchaseLine fromJson(const nlohmann::ordered_json& value);
  // The same reading of an object of a text read in one pass.
  [[nodiscard]] static ShopPurchaseLine fromWire(wire::WireObject& obj);
  [[nodiscard]] static ShopPurchaseLine sample(int seed);
};

}  // namespace quill::sim
