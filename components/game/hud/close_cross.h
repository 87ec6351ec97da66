#pragma once

class QColor;
class QIcon;

namespace quill::client {

// A close cross drawn with two strokes, at twice the side for sharp high-density screens: a glyph for it draws as a
// speck in some fonts. The disabled colour is what a busy panel shows while it may not close.
QIcon closeCrossIcon(int side, const QColor& colour, const QColor& disabledColour);

}  // namespace quill::client
