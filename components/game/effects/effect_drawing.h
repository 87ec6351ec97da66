#pragma once
// The few shapes the effects draw that the canvas has no call for: arcs,
// sectors and ovals, laid out as polylines and polygons, and paints built
// from a colour with an alpha that replaces its own.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/rendering/canvas.h"

namespace quill::client::fxdraw {

[[nodiscard]] engine::Paint fill(std::uint32_t argb, double alpha);
[[nodiscard]] engine::Paint fillRgb(int r, int g, int b, double alpha);
[[nodiscard]] engine::Paint stroke(std::uint32_t argb, double alpha, double width);
[[nodiscard]] engine::Paint strokeRgb(int r, int g, int b, double alpha, double width);
// An alpha from a byte count, rounded, then clamped to a byte.
[[nodiscard]] double byteAlpha(double bytes);
// The colour's alpha times `k`.
[[nodiscard]] engine::Paint fillTimes(std::uint32_t argb, double k);

// An open arc on the circle about `c` from `start` sweeping `sweep` radians,
// stroked as a polyline of short lines.
void strokeArc(engine::Canvas& canvas, engine::Vector2 c, double radius, double start, double sweep,
               const engine::Paint& paint, std::vector<engine::Vector2>& scratch);
// A filled sector closed through `c`.
void fillSector(engine::Canvas& canvas, engine::Vector2 c, double radius, double start, double sweep,
                const engine::Paint& paint, std::vector<engine::Vector2>& scratch);
// An oval `width` by `height` about `c`, filled or stroked as the paint says.
void drawOval(engine::Canvas& canvas, engine::Vector2 c, double width, double height, const engine::Paint& paint,
              std::vector<engine::Vector2>& scratch);
// The whole pixels a hard-edged disc about `c` covers (those whose centre
// lies within `radius`), a rectangle a row, appended to `out` less `frame`:
// `c` is in world pixels, so the rows fall on the world's grid whatever
// the frame the rectangles are drawn in. Many small discs go to the
// painter as one batch of rectangles, where each disc alone would be a
// curved outline of its own to fill.
void appendDiscRows(engine::Vector2 c, double radius, engine::Vector2 frame, std::vector<engine::Rect>& out);
// An open polyline through `points`.
void strokePolyline(engine::Canvas& canvas, const std::vector<engine::Vector2>& points, std::size_t count,
                    const engine::Paint& paint, std::vector<engine::Vector2>& scratch);

// A smoothed polygon in one colour, filled, or its outline stroked with a
// see-through pen, laid onto the device's pixels from a picture the painter
// drew of the same shape before: the same outline, paint and scale, at the
// same place within a device pixel. The painter's smoothed fill of a
// splash's tear or a turning ring costs thousands of times the copy, and a
// hit on many creatures at once, or bursts begun together, draws the same
// shapes over and over in one frame. The first sighting of a shape is left
// to the canvas (nothing is kept for a shape drawn once); from the second
// the picture is painted and kept. False, with nothing drawn, where the
// canvas draws it itself: not a painter's canvas, a transform that turns or
// mirrors, a blend other than source-over, an opaque pen, a shape too large.
bool drawKeptPolygon(engine::Canvas& canvas, std::span<const engine::Vector2> points, const engine::Paint& paint);

}  // namespace quill::client::fxdraw
