#pragma once
// What the load tool's players wear. A crowd of fresh characters carries
// nothing but its starting bow, and its poses none of the armour a crowd of
// players who have played a while shows on each of them: a share of them is
// dressed as such players are, in a full set of armour pieces (trousers,
// body, boots and helmet) each enhanced, the bow enhanced too; the rest keep
// what a new character starts with.
//
// They are dressed the way a returning player's gear reaches the world: in
// their saved sheets, which the world reads as they sign in.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

namespace quill::load {

class Wardrobe {
 public:
  // From the item catalogue as loaded; throws std::runtime_error when it
  // holds no full set of light pieces (which any character may wear).
  explicit Wardrobe(int armouredPercent);

  // Whether player `index` is one of the armoured share: spread evenly over
  // the indices, so every stretch of players holds about that share.
  [[nodiscard]] bool armoured(int index) const;
  // Dresses the sheet of player `index` when it is one of the share: its
  // worn pieces replace whatever it wore in their slots, its main hand's
  // weapon is enhanced; its bag stays as it was. False when left as it was.
  bool dress(nlohmann::ordered_json& sheet, int index) const;

 private:
  // The pieces of one set, in the order of the slots below.
  struct Set {
    std::int64_t items[4] = {};
  };
  int _percent = 0;
  std::vector<Set> _sets;
};

}  // namespace quill::load
