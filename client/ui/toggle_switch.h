#pragma once
// An on/off switch: a rounded track with a knob that stands at the right,
// on a gold track, when on, and at the left, on a dark one, when off. The
// settings' rows were drawn with the style's check box, a small square a
// player reads as a form to fill in rather than a switch to flip. Still a
// check box underneath, so its checked state, toggles and keys are the
// toolkit's own.
#include <QCheckBox>

namespace quill::client {

class ToggleSwitch final : public QCheckBox {
 public:
  static constexpr int kTrackWidth = 40;
  static constexpr int kTrackHeight = 22;
  static constexpr QRgb kOnTrack = 0xFFD4A84B;
  static constexpr QRgb kOffTrack = 0xFF4A3E33;
  static constexpr QRgb kOnKnob = 0xFF1F1814;
  static constexpr QRgb kOffKnob = 0xFFC4B49A;

  explicit ToggleSwitch(QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override { return {kTrackWidth + 4, kTrackHeight + 4}; }
  [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The whole switch takes the click, not only a box at its left.
  [[nodiscard]] bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace quill::client
