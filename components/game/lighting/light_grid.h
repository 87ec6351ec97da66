#pragma once
// A grid of 16-pixel cells on which light spreads around walls. Each light
// floods outwards from its point, fading with the length of its path along
// a smoothstep and cut off by opaque cells; the grid sums the coloured
// light of every light per cell. Every array is sized once, so pouring the
// lights of a frame allocates nothing.
#include <cstdint>
#include <vector>

namespace quill::client {

class LightGrid {
 public:
  // A flood stops below this level; a seed share below it starts none.
  static constexpr float kMinLevel = 0.015F;

  LightGrid(int width, int height);

  [[nodiscard]] int width() const { return _width; }
  [[nodiscard]] int height() const { return _height; }
  [[nodiscard]] int index(int column, int row) const { return column + row * _width; }
  [[nodiscard]] int cellCount() const { return _width * _height; }

  // Map tile column and row of cell (0, 0).
  int originX = 0;
  int originY = 0;
  std::vector<float> red;
  std::vector<float> green;
  std::vector<float> blue;
  // 0 lets light through, 1 stops it.
  std::vector<float> opacity;

  // Zeroes the sums; the walls stay.
  void clear();
  // Pours one light. x and y are in cells, the centre of cell (c, r) lying
  // at (c, r); radius is in cells; the colour channels run 0 to 1.
  void addLight(double x, double y, double radius, double intensity, double r, double g, double b);

 private:
  void flood(int column, int row, float seed, float radius, float r, float g, float b);

  int _width;
  int _height;
  std::vector<float> _level;
  std::vector<std::int32_t> _queueCell;
  std::vector<float> _queueDistance;
  std::vector<float> _queuePass;
  std::vector<float> _queueLevel;
  std::vector<std::int32_t> _touched;
};

}  // namespace quill::client
