#pragma once
// The bloom of the screen effects: what of the world's ungraded picture is
// brighter than the grade's threshold, scaled by its strength, blurred and
// screened over the graded picture, so bright snow, a lamp or a spell's burst
// glows softly into what lies round it. Screened, the glow takes only the
// room a pixel has left: over the dark round a light it is what adding it
// would give, while a floor lit above the threshold all over (sand under
// a cave's bonfires) brightens without washing out to white.
// It is worked out at a quarter of the picture's device pixels each way:
// the rows are folded in first, the blur is three running-sum boxes each way
// (the same cost whatever its reach), and the glow is added to each row as
// the grade writes it, only on the rows and the stretch of each row that a
// bright part reaches. A picture with nothing above the threshold costs the
// folding alone; one whose bright pass changed on a few of the bloom's rows
// since the last (a still view) blurs again only where those reach.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quill::client {

class ScreenBloom {
 public:
  // Device pixels of the picture to one pixel of the bloom, each way.
  static constexpr int kScale = 4;

  ScreenBloom() = default;
  // Tests look inside through this: the folding of rows and the blur go as
  // wide as the processor allows, and `widest` (1 or 16) holds them back so
  // that both ways can be checked to give the same bits.
  explicit ScreenBloom(int widest) : _widest(widest) {}

  // Starts a picture of w x h device pixels through the grade's bright pass
  // (its rows R, G and B a gain k on their own channel with an offset of
  // -t k 255, t the threshold, 0 .. 0.95 of full): what is above t is scaled
  // by k. The blur's standard deviation is `sigma` device pixels.
  void begin(int w, int h, const std::array<double, 20>& brightPass, double sigma);
  // One row of the ungraded premultiplied picture, rows in order from 0.
  void addRow(const std::uint32_t* px, int y);
  // Blurs what was folded in; false when nothing is above the threshold (no
  // row is then reached). `vignette`, when given, holds a factor per device
  // pixel of the picture's top-left quarter, (w + 1) / 2 a row and
  // (h + 1) / 2 rows, which the other quarters mirror (256 leaves a pixel):
  // it darkens the glow as it darkens the picture; its revision changes
  // whenever its factors do.
  bool finish(const std::uint16_t* vignette, std::uint64_t vignetteRevision);
  // About how many of the picture's pixels the last finish's glow reaches
  // (its lit bloom pixels' blocks), 0 when nothing was bright.
  [[nodiscard]] std::size_t reachedPixels() const { return _reached; }
  // Whether the glow reaches row y, and over which device pixels [x0, x1).
  [[nodiscard]] bool reaches(int y, int& x0, int& x1) const;
  // Screens the glow onto row y of the graded picture (premultiplied); a pixel
  // that is not opaque takes as much alpha as its colour needs.
  void addTo(std::uint32_t* px, int y, bool opaque);

 private:
  // The bright pass of the rows folded since the last full band of kScale rows.
  void closeBand(int band, int rows);
  // The glow of a bloom row, widened to the picture's width (kept for the
  // two rows the current picture row lies between).
  const std::uint8_t* widened(int row);

  int _w = 0;
  int _h = 0;
  int _lw = 0;
  int _lh = 0;
  int _k = 0;                      // strength / (1 - threshold), 8 fraction bits
  std::uint32_t _threshold16 = 0;  // of 65536
  int _boxes[3] = {0, 0, 0};
  bool _any = false;
  int _rowsInBand = 0;
  int _widest = 16;
  std::size_t _reached = 0;
  // Channel sums of the band's rows over each block of kScale pixels (b, g,
  // r, a of each block).
  std::vector<std::uint16_t> _sums;
  // The bloom's pixels, four channels (b, g, r, unused) of 0 .. 255 each:
  // the bright pass as it is folded in, then room to blur in.
  std::vector<std::uint16_t> _low;
  std::vector<std::uint16_t> _scratch;
  std::vector<std::uint16_t> _runSum;
  std::vector<std::uint16_t> _zeros;
  // The last finish's bright pass, its blur along the rows, and its glow
  // (blurred both ways and darkened), kept while they stand for this
  // picture's size, blur and vignette (`_kept`), so the next finish works
  // out again only the rows its changed rows reach.
  std::vector<std::uint16_t> _lastIn;
  std::vector<std::uint16_t> _passedIn;
  std::vector<std::uint16_t> _glow;
  std::vector<std::uint8_t> _changed;
  bool _kept = false;
  int _keptW = 0;
  int _keptH = 0;
  int _keptBoxes[3] = {0, 0, 0};
  bool _keptDarkened = false;
  // The vignette's factor at each bloom pixel, per channel, and for which revision.
  std::vector<std::uint16_t> _lowVignette;
  std::uint64_t _vignetteRevision = 0;
  // Per bloom row, its first and one past its last lit pixel (x0 >= x1: dark).
  std::vector<int> _spanStart;
  std::vector<int> _spanEnd;
  // Two widened rows and which bloom rows they hold.
  std::vector<std::uint8_t> _wide[2];
  int _wideRow[2] = {-1, -1};
  // The bloom pixels [from, to) each widened row may hold anything but clear at.
  int _wideFrom[2] = {0, 0};
  int _wideTo[2] = {0, 0};
};

}  // namespace quill::client
