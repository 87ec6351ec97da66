/*
 * Draws a check box as a switch: each paint reads the enabled, checked and focus states afresh and
 * lays track, focus ring and knob over one another, so nothing is stored between paints.
 */
#include "client/ui/toggle_switch.h"

#include <QPainter>

namespace quill::client {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QCheckBox(parent) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Greyed out as a whole while the switch cannot be flipped.
  if (!isEnabled()) p.setOpacity(0.4);
  const QRectF track(2, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
  const bool on = isChecked();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(on ? kOnTrack : kOffTrack));
  p.drawRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);
  if (hasFocus()) {
    p.setPen(QPen(QColor::fromRgba(kOffKnob), 1));
    p.setBrush(Qt::NoBrush);
    // The ring reaches 2 pixels beyond the track, half its pen included, which is just the margin
    // sizeHint leaves around it.
    p.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), kTrackHeight / 2.0 + 1.5, kTrackHeight / 2.0 + 1.5);
    p.setPen(Qt::NoPen);
  }
  const double knob = kTrackHeight - 6;
  // Keeps 3 pixels around the 16-pixel knob: with the track from x = 2 to 42, the knob starts at
  // 23 when on and at 5 when off.
  const double x = on ? track.right() - 3 - knob : track.left() + 3;
  p.setBrush(QColor::fromRgba(on ? kOnKnob : kOffKnob));
  p.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
}

}  // namespace quill::client
