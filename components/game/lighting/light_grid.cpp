/*
 * Spreads coloured light over a grid of cells and sums it per cell. addLight() splits a light over
 * the four cells round its point and runs one flood() for each share. A flood works out its levels
 * in _level, scratch space that the floods share, then adds them to red, green and blue and sets
 * the cells it touched back to 0, which the next flood relies on. clear() begins a new sum.
 */
#include "components/game/lighting/light_grid.h"

#include <algorithm>
#include <cmath>

namespace quill::client {

LightGrid::LightGrid(int width, int height) : _width(std::max(width, 0)), _height(std::max(height, 0)) {
  const auto cells = static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height);
  red.assign(cells, 0);
  green.assign(cells, 0);
  blue.assign(cells, 0);
  opacity.assign(cells, 0);
  _level.assign(cells, 0);
  _queueCell.assign(cells * 8, 0);
  _queueDistance.assign(cells * 8, 0);
  _queuePass.assign(cells * 8, 0);
  _queueLevel.assign(cells * 8, 0);
  _touched.assign(cells, 0);
}

void LightGrid::clear() {
  std::fill(red.begin(), red.end(), 0.0F);
  std::fill(green.begin(), green.end(), 0.0F);
  std::fill(blue.begin(), blue.end(), 0.0F);
}

void LightGrid::addLight(double x, double y, double radius, double intensity, double r, double g, double b) {
  if (!(radius > 0) || !(intensity > 0) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius) ||
      !std::isfinite(intensity)) {
    return;
  }
  // Far off the grid no seed cell can lie inside it.
  if (x < -2 || y < -2 || x > _width + 1 || y > _height + 1) return;
  const double cf = std::floor(x);
  const double rf = std::floor(y);
  const double fx = x - cf;
  const double fy = y - rf;
  const int c0 = static_cast<int>(cf);
  const int r0 = static_cast<int>(rf);
  const auto rad = static_cast<float>(radius);
  const auto fr = static_cast<float>(r);
  const auto fg = static_cast<float>(g);
  const auto fb = static_cast<float>(b);
  // The shares are bilinear and add up to the intensity, so a moving light glides between cells.
  // At x = 2.25, y = 3 cell (2, 3) gets 0.75 of it, cell (3, 3) gets 0.25, and the two zero shares
  // return at once.
  flood(c0, r0, static_cast<float>(intensity * (1 - fx) * (1 - fy)), rad, fr, fg, fb);
  flood(c0 + 1, r0, static_cast<float>(intensity * fx * (1 - fy)), rad, fr, fg, fb);
  flood(c0, r0 + 1, static_cast<float>(intensity * (1 - fx) * fy), rad, fr, fg, fb);
  flood(c0 + 1, r0 + 1, static_cast<float>(intensity * fx * fy), rad, fr, fg, fb);
}

void LightGrid::flood(int column, int row, float seed, float radius, float r, float g, float b) {
  if (seed < kMinLevel || column < 0 || row < 0 || column >= _width || row >= _height) return;
  const int start = index(column, row);
  _level[static_cast<std::size_t>(start)] = seed;
  const auto room = static_cast<std::size_t>(cellCount()) * 8;
  std::size_t head = 0;
  std::size_t tail = 0;
  std::size_t touched = 0;
  _queueCell[tail] = start;
  _queueDistance[tail] = 0;
  _queuePass[tail] = 1;
  _queueLevel[tail] = seed;
  ++tail;
  _touched[touched++] = start;
  while (head < tail) {
    const std::size_t e = head++;
    const int cell = _queueCell[e];
    const auto ci = static_cast<std::size_t>(cell);
    // A better path may queue a cell again; the older entry, now below the cell's level, is
    // dropped here.
    if (_queueLevel[e] < _level[ci]) continue;
    // Opacity counts when light leaves a cell, not when it enters, so a wall is lit itself but
    // passes nothing on.
    const float pass = _queuePass[e] * (1 - opacity[ci]);
    if (pass <= 0) continue;
    const int cc = cell % _width;
    const int cr = cell / _width;
    for (int dr = -1; dr <= 1; ++dr) {
      const int nr = cr + dr;
      if (nr < 0 || nr >= _height) continue;
      for (int dc = -1; dc <= 1; ++dc) {
        if (dc == 0 && dr == 0) continue;
        const int nc = cc + dc;
        if (nc < 0 || nc >= _width) continue;
        const float d = _queueDistance[e] + (dc != 0 && dr != 0 ? 1.41421356F : 1.0F);
        if (d >= radius) continue;
        const float k = 1 - d / radius;
        // With d = 1 and radius 4, k is 0.75 and the fade 0.5625 * 1.5, about 0.84.
        const float candidate = k * k * (3 - 2 * k) * seed * pass;
        const int n = index(nc, nr);
        const auto ni = static_cast<std::size_t>(n);
        if (candidate < kMinLevel || candidate <= _level[ni]) continue;
        // A cell is listed only as its level leaves 0, so once at most, and _touched needs just
        // one slot a cell.
        if (_level[ni] == 0) _touched[touched++] = n;
        _level[ni] = candidate;
        // With the queue full the cell still keeps its level, but spreads no further.
        if (tail < room) {
          _queueCell[tail] = n;
          _queueDistance[tail] = d;
          _queuePass[tail] = pass;
          _queueLevel[tail] = candidate;
          ++tail;
        }
      }
    }
  }
  for (std::size_t i = 0; i < touched; ++i) {
    const auto c = static_cast<std::size_t>(_touched[i]);
    red[c] += r * _level[c];
    green[c] += g * _level[c];
    blue[c] += b * _level[c];
    _level[c] = 0;
  }
}

}  // namespace quill::client
