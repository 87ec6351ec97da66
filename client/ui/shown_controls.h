#pragma once
// A screen that paints its own controls rather than holding widgets for
// them says where each one stood at its last paint, by the name its taps
// are known by, so whoever looks at the window (the observation file of the
// test driver) can find them and press them with the mouse as a player does.
#include <QRectF>
#include <string>
#include <vector>

namespace quill::client {

struct ShownControl {
  std::string name;
  // In the painting widget's own coordinates.
  QRectF rect;
  bool enabled = true;
};

class ShownControls {
 public:
  ShownControls() = default;
  ShownControls(const ShownControls&) = default;
  ShownControls& operator=(const ShownControls&) = default;
  virtual ~ShownControls() = default;
  [[nodiscard]] virtual std::vector<ShownControl> shownControls() const = 0;
};

}  // namespace quill::client
