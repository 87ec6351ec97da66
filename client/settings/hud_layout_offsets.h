#pragma once
// How far the player dragged the touch walk control and action buttons from
// their default places, per orientation. Immutable: edits return new values.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quill::client {

enum class HudControl { walk, actions };

struct HudOffset {
  double x = 0;
  double y = 0;
  [[nodiscard]] bool isZero() const { return x == 0 && y == 0; }
  [[nodiscard]] bool operator==(const HudOffset&) const = default;
};

class HudLayoutOffsets {
 public:
  using Entry = std::pair<std::string, HudOffset>;

  HudLayoutOffsets() = default;

  // Never fails on bad content: a text that is not JSON, or not an object,
  // gives the empty layout, and a malformed entry costs only that entry.
  [[nodiscard]] static HudLayoutOffsets fromJson(const std::optional<std::string>& text);
  [[nodiscard]] std::string toJson() const;

  [[nodiscard]] HudLayoutOffsets withOffset(HudControl control, HudOffset offset, bool portrait) const;
  [[nodiscard]] HudLayoutOffsets resetOrientation(bool portrait) const;
  [[nodiscard]] HudOffset of(HudControl control, bool portrait) const;

  // In the order the entries were first set.
  [[nodiscard]] const std::vector<Entry>& offsets() const { return _offsets; }
  [[nodiscard]] bool empty() const { return _offsets.empty(); }

  // Same keys with equal offsets, whatever the order.
  [[nodiscard]] bool operator==(const HudLayoutOffsets& other) const;
  [[nodiscard]] std::size_t hash() const;

  [[nodiscard]] static std::string key(HudControl control, bool portrait);

 private:
  std::vector<Entry> _offsets;
};

}  // namespace quill::client
