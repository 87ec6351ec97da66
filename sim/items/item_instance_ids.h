#pragma once
// Item instance ids: "itm_" and 32 lower-case hexadecimal digits. Only ids of
// this form are written into stored rows; anything else is dropped there.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace quill::sim {

struct ItemInstanceIds {
  [[nodiscard]] static constexpr bool isValid(std::string_view id) noexcept {
    constexpr std::string_view prefix = "itm_";
    if (id.size() != prefix.size() + 32 || id.substr(0, prefix.size()) != prefix) return false;
    for (const char c : id.substr(prefix.size())) {
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
  }
  // An absent id is not valid.
  [[nodiscard]] static bool hasValid(const std::optional<std::string>& id) noexcept {
    return id.has_value() && isValid(std::string_view(*id));
  }
  // A new id from 16 bytes of the platform's secure random source. Ids are
  // what trades, stashes and markets tell items apart by, so they must not be
  // guessable or repeat across worlds; a failing source throws.
  [[nodiscard]] static std::string generate();
};

// Hands out ids that are unique among the ids it has seen: a valid id not yet
// claimed is kept, anything else is replaced by a new one.
class ItemInstanceIdAllocator {
 public:
  [[nodiscard]] std::string claim(const std::optional<std::string>& id);
  [[nodiscard]] bool changed() const noexcept { return _changed; }

 private:
  std::unordered_set<std::string> _claimed;
  bool _changed = false;
};

}  // namespace quill::sim
