#pragma once
// The images a humanoid is painted from, frame by frame: one full-outfit
// sheet, or the four piece sheets of a customisable look (hair back, face,
// body, hair front, in paint order). Sheets are rows of 16 x 32 frames; the
// first row is the side view facing right, and sheets drawn with walk views
// add the walk towards the viewer and away from it as rows two and three.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "appearance/armor_layers.h"
#include "engine/rendering/canvas.h"
#include "sim/appearance/character_piece_appearance.h"

namespace quill::client {

inline constexpr int kSheetFrameWidth = 16;
inline constexpr int kSheetFrameHeight = 32;
inline constexpr int kMaxSheetFrames = 32;

enum class SheetView { side = 0, front = 1, back = 2 };

// Which view a heading shows: straight down the front, straight up the back,
// anything with a sideways part the side view.
[[nodiscard]] SheetView sheetViewFor(int dirX, int dirY);
// Maps frame `frame` of an animation of `frames` frames onto a look of
// `frameCount` frames, clamping the frame first.
[[nodiscard]] int pieceFrameFor(int frame, int frames, int frameCount);
// The sheet paths of a look, relative to "assets/images/", in paint order.
[[nodiscard]] std::vector<std::string> characterSheetPaths(const sim::CharacterPieceAppearance& appearance);

class CharacterSheets {
 public:
  explicit CharacterSheets(std::vector<std::string> paths);
  // A colourisable outfit in the look's colours, when it sets any.
  CharacterSheets(std::vector<std::string> paths, sim::CharacterPieceAppearance recolorTo);
  [[nodiscard]] static std::shared_ptr<CharacterSheets> forAppearance(const sim::CharacterPieceAppearance& appearance);

  // Asks the engine's image cache for every sheet; painting waits for all.
  void load();
  [[nodiscard]] bool ready() const;
  // floor(width / 16) of the narrowest sheet, within 1..32; 1 before loading.
  [[nodiscard]] int frameCount() const;
  [[nodiscard]] const std::vector<std::string>& paths() const { return _paths; }

  // Paints one frame into `dst` (world pixels); `mirror` flips it about its
  // vertical centre line. Nothing is painted until every sheet is loaded.
  void paint(engine::Canvas& canvas, const engine::Rect& dst, int frame, SheetView view, bool mirror);
  // The decoded sheets, in paint order (empty until every one is loaded).
  [[nodiscard]] const std::vector<std::shared_ptr<engine::Image>>& images() const { return _images; }
  // Test seam: sheets that are already decoded.
  void setImages(std::vector<std::shared_ptr<engine::Image>> images) { _images = std::move(images); }

  // An armour piece dressed onto a ragdoll body: its own sheet (laid out as
  // the body's), the bounds of its pixels within a frame and how far it is
  // enhanced, so its glow lies on its own pixels.
  struct WornPiece {
    ArmorLayerSlot slot = ArmorLayerSlot::legs;
    std::int64_t enhance = 0;
    std::shared_ptr<engine::Image> image;
    PixelRect bounds;
  };
  // The enhanced ones, in the order they were dressed; none for a look
  // without armour pieces or with none enhanced.
  [[nodiscard]] const std::vector<WornPiece>& pieces() const { return _pieces; }
  void setPieces(std::vector<WornPiece> pieces) { _pieces = std::move(pieces); }

 private:
  void pickUpLoaded();

  std::vector<std::string> _paths;
  std::optional<sim::CharacterPieceAppearance> _recolorTo;
  std::vector<std::shared_ptr<engine::Image>> _images;
  std::vector<WornPiece> _pieces;
  bool _requested = false;
};

}  // namespace quill::client
