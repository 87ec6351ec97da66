#pragma once
// The one drawing of a floor that the minimap and the world map share: the
// floor's picture stretched over the canvas without filtering, then stairs and
// hunting-ground labels, then quest pins, the death skull, the walk
// destination, party members and the player. A tile is
// cw = canvas width / snapshot width wide and ch = height / snapshot height
// high; glyphs grow with min(cw, ch) and never shrink below a size set by the
// marker scale s, so they read on a small map too.
//
// `MinimapPicture` keeps the drawing in a pixmap and draws it again only when
// what it shows changed by value (or the language did), so a map polled every
// 100 ms with the same markers costs a comparison, and a frame only a blit.
#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "components/game/map/minimap_cache.h"
#include "components/game/map/minimap_markers.h"
#include "components/game/map/minimap_queries.h"
#include "sim/combat/death_marker.h"

class QPainter;

namespace quill::client {

namespace MinimapPalette {
inline constexpr std::uint32_t kTeleport = 0xFFC77DFF;
inline constexpr std::uint32_t kStairs = 0xFF3FD8FF;
inline constexpr std::uint32_t kQuestOffer = 0xFFFF4B3E;
inline constexpr std::uint32_t kQuestTurnIn = 0xFF7CF0FF;
inline constexpr std::uint32_t kQuestObjective = 0xFFFFD34D;
inline constexpr std::uint32_t kParty = 0xFF5EE6A8;
inline constexpr std::uint32_t kGold = 0xFFD4A84B;
inline constexpr std::uint32_t kGroundAbove = 0xFFFF9A5C;
inline constexpr std::uint32_t kGroundWithin = 0xFF8EE07A;
inline constexpr std::uint32_t kNightMonster = 0xFFE5483B;
inline constexpr std::uint32_t kNightBoss = 0xFFFF2D55;
inline constexpr std::uint32_t kNightBossRing = 0xFFFFE0A0;
}  // namespace MinimapPalette

// Everything one canvas draws; the lists come from the floor queries and the markers.
struct MinimapCanvasInput {
  std::shared_ptr<MinimapSnapshot> snapshot;
  std::vector<WorldMapStairMarker> stairs;
  std::vector<MinimapPartyMarker> partyMarkers;
  // The markers of this floor.
  std::vector<QuestMarker> questMarkers;
  bool showQuestLabels = false;
  std::optional<sim::DeathMarker> deathMarker;
  std::vector<HuntingGround> huntingGrounds;
  // None when the canvas shows another floor than the player's.
  std::optional<std::int64_t> playerX;
  std::optional<std::int64_t> playerY;
  std::optional<std::int64_t> destinationX;
  std::optional<std::int64_t> destinationY;
  // Hunting grounds above it are labelled in orange.
  std::int64_t playerLevel = 1;
  bool showPartyNames = false;
  double markerScale = 1;
  // The night event's monsters and bosses, over the landmarks and under the
  // markers; given only with the player's tile.
  std::optional<NightReignMapMarks> nightReign;
};

// The three repaint tests: what each layer draws differs, by value where the
// lists are rebuilt on every poll. `revision` is the translation revision.
[[nodiscard]] bool minimapTerrainChanged(const MinimapCanvasInput& before, const MinimapCanvasInput& now);
[[nodiscard]] bool minimapLandmarksChanged(const MinimapCanvasInput& before, int beforeRevision,
                                           const MinimapCanvasInput& now, int revision);
[[nodiscard]] bool minimapMarkersChanged(const MinimapCanvasInput& before, int beforeRevision,
                                         const MinimapCanvasInput& now, int revision);

// Glyph shapes, also drawn by the world map's legend.
[[nodiscard]] QPainterPath minimapStairGlyph(sim::WorldMapStairKind kind, QPointF centre, double r);
[[nodiscard]] QPainterPath minimapQuestGlyph(QPointF tip, double r);
[[nodiscard]] QPointF minimapQuestPinHead(QPointF tip, double r);
// The top-left of a label of `label` size beside an anchor of radius r: below
// it or above it (whichever `below` prefers and fits), kept inside the
// canvas sideways.
[[nodiscard]] QPointF minimapLabelOffset(bool below, QSizeF canvas, QPointF anchor, QSizeF label, double s, double r);
// The tile under a point of a canvas of that size, held inside the snapshot;
// none for a snapshot or canvas without area.
[[nodiscard]] std::optional<std::pair<std::int64_t, std::int64_t>> minimapTapTile(QSizeF canvas, QPointF at, int width,
                                                                                  int height);
// A hunting ground's recommended level under its name, in the current language.
[[nodiscard]] QString minimapGroundLevelLabel(std::int64_t level);
// The trimmed text, cut to `maxChars` - 1 characters and "..." when longer.
[[nodiscard]] QString minimapShortLabel(const QString& text, int maxChars);
// The last death's mark: a small skull, `size` across.
void paintDeathSkull(QPainter& painter, QPointF centre, double size);
[[nodiscard]] std::uint32_t questMarkerColor(QuestMarkerKind kind);

// The night event's dots: monsters small and red, bosses larger and crimson
// with a pale gold ring; a trailing odd value and tiles off the map are skipped.
void paintNightReignMarks(QPainter& painter, const QRectF& canvas, int mapWidth, int mapHeight,
                          const NightReignMapMarks& marks, double markerScale);

// Draws the whole canvas into `canvas` (in the painter's coordinates).
void paintMinimapCanvas(QPainter& painter, const QRectF& canvas, const MinimapCanvasInput& input);

class MinimapPicture {
 public:
  // Redraws the kept pixmap (of `pixelSize` device-independent pixels, the
  // canvas at `canvas` inside it) only when the drawing would differ; answers
  // whether it redrew.
  bool update(const MinimapCanvasInput& input, QSize pixelSize, const QRectF& canvas, qreal devicePixelRatio = 1);
  [[nodiscard]] const QPixmap& pixmap() const { return _pixmap; }
  [[nodiscard]] const MinimapCanvasInput& input() const { return _input; }
  // How often it drew (each draw is a whole canvas).
  [[nodiscard]] int renders() const { return _renders; }
  void reset() { _drawn = false; }

 private:
  MinimapCanvasInput _input;
  QSize _size;
  QRectF _canvas;
  qreal _ratio = 1;
  int _revision = -1;
  bool _drawn = false;
  // Whether the last drawing had the terrain picture: a snapshot gains its
  // picture in place, so the kept input cannot tell.
  bool _drewTerrain = false;
  int _renders = 0;
  QPixmap _pixmap;
};

}  // namespace quill::client
