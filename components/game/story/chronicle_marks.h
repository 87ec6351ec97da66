#pragma once
// The chronicle's small pictures (the book of a chapter told in words, the
// book, flame and chart of its chips), drawn from polygons and lines rather
// than taken from a font: the faces the game ships hold no such signs, and a
// sign a face lacks shows as an empty box.
#include <cstdint>

#include "engine/rendering/canvas.h"

namespace quill::client {

enum class ChronicleMark {
  book,   // a chapter told in words; a chip of lore
  flame,  // a chip of lore that hints at a forge
  chart,  // a chip of a heartborn's chart
};

// Draws the mark in `argb` inside `box` (nothing for an empty box); every
// shape stays inside it.
void paintChronicleMark(engine::Canvas& canvas, ChronicleMark mark, const engine::Rect& box, std::uint32_t argb);

}  // namespace quill::client
