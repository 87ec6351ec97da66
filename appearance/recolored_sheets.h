#pragma once
// Outfit sheets in the colours of a look, made once per (sheet, colours) and
// shared. Other players' looks arrive from peers, so the cache keeps only the
// most recently used `kMaxLooks`; a sheet or mask that cannot be read is not
// remembered, so a later request tries again instead of failing for good.
#include <cstddef>
#include <memory>
#include <string>

#include "engine/rendering/canvas.h"
#include "sim/appearance/character_piece_appearance.h"

namespace quill::client {

class RecoloredSheets {
 public:
  static constexpr std::size_t kMaxLooks = 64;

  // The recoloured sheet, or null when the sheet cannot be read (the caller
  // then draws the plain sheet). Reads "assets/images/" + path through the
  // engine's asset bundle.
  [[nodiscard]] static std::shared_ptr<engine::Image> get(const std::string& sheetPath,
                                                          const sim::CharacterPieceAppearance& appearance);
  [[nodiscard]] static std::size_t size();
  static void clear();
};

}  // namespace quill::client
