#pragma once
// The forge's own rites: a fixed table of 121, each granting one ability that
// the combat rules, the rite states and the ability readers carry out where
// the ability's fields apply. A rite recipe names its rite by key.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/items/unique_weapon_ability.h"

namespace quill::sim {

class ForgePvpRite {
 public:
  static constexpr std::size_t kCount = 121;

  [[nodiscard]] std::size_t index() const noexcept { return _index; }
  // The key rite recipes name; also the rite's name.
  [[nodiscard]] const std::string& key() const noexcept { return _key; }
  [[nodiscard]] const UniqueWeaponAbility& ability() const noexcept { return *_ability; }
  // Shared so an equipped rite joins an actor's abilities without a copy.
  [[nodiscard]] const std::shared_ptr<const UniqueWeaponAbility>& sharedAbility() const noexcept { return _ability; }
  // At most one pact per item.
  [[nodiscard]] bool pact() const noexcept { return _pact; }
  [[nodiscard]] bool necromancerOnly() const noexcept { return _necromancerOnly; }
  // Dropped only by the scaling-rite roll of high bosses.
  [[nodiscard]] bool scaling() const noexcept { return _scaling; }

  // Every rite, in table order.
  [[nodiscard]] static std::span<const ForgePvpRite> values();
  // The first rite whose key equals the text exactly; none for none, the
  // empty text or any other spelling.
  [[nodiscard]] static const ForgePvpRite* byKey(std::optional<std::string_view> key);

  ForgePvpRite(std::size_t index, std::string key, std::shared_ptr<const UniqueWeaponAbility> ability, bool pact,
               bool necromancerOnly, bool scaling)
      : _index(index),
        _key(std::move(key)),
        _ability(std::move(ability)),
        _pact(pact),
        _necromancerOnly(necromancerOnly),
        _scaling(scaling) {}

 private:
  std::size_t _index;
  std::string _key;
  std::shared_ptr<const UniqueWeaponAbility> _ability;
  bool _pact;
  bool _necromancerOnly;
  bool _scaling;
};

class ForgeVitalRites {
 public:
  // A maximum of health or mana, or a hit, raised by a percent: round(base ×
  // (percent / 100 + 1)), halves away from zero; unchanged unless both are
  // above 0.
  [[nodiscard]] static std::int64_t scaledMaxVital(std::int64_t base, double percent) noexcept;
};

}  // namespace quill::sim
