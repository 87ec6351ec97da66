#pragma once
// Item instance ids: "itm_" and 32 lower-case hexadecimal digits. Only ids of
// this form are written into stored rows; anything else is dropped there.
#include <string_view>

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
};

}  // namespace quill::sim
