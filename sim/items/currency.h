#pragma once
// Coins: three metals worth 1, 100 and 10000 gold a unit, each with a range
// of four item class ids whose highest is the metal's canonical id.
#include <cstdint>
#include <optional>

namespace quill::sim {

enum class CurrencyMetal { gold, platinum, crystal };

[[nodiscard]] std::int64_t canonicalCurrencyClassId(std::int64_t itemClassId) noexcept;
[[nodiscard]] std::optional<CurrencyMetal> currencyMetalOf(std::int64_t itemClassId) noexcept;
[[nodiscard]] std::int64_t currencyUnitGold(CurrencyMetal metal) noexcept;
[[nodiscard]] bool isCurrencyClassId(std::int64_t itemClassId) noexcept;

}  // namespace quill::sim
