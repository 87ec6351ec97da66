#pragma once
// The character panel drawn over the game in screen space: a dimmed
// backdrop, the frame titled "Character", the strip of six tabs and the
// chosen tab. It draws from the panel state and keeps, per frame, the boxes
// that taps and drags are matched against; every decision is the state's.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/components/core/component.h"
#include "engine/events/pointer_events.h"
#include "engine/rendering/canvas.h"

namespace quill::engine {
class TextLayout;
}

namespace quill::client {

class CharacterPanelState;
class LayeredPreviewState;
struct SkinTileView;
struct ItemGroundArt;

// A skin tile's picture: the look's cell on the material sheet (weapons) or
// atlas band (body pieces) of its line's tier; none when no sheet has it.
[[nodiscard]] ItemGroundArt skinTileArt(const SkinTileView& tile);

// What a box of the last frame does when tapped.
struct PanelHit {
  enum class Kind {
    scrim,
    frame,
    close,
    tab,
    node,
    tree,
    card,
    learn,
    cardClose,
    reset,
    riteFilterClear,
    colorRow,
    resetColors,
    dialog,
    dialogScrim,
    preset,
    slider,
    useOriginal,
    apply,
    page,
    chip,
    storyNode,
    skinClass,
    skinTile,
    chronicle
  };
  engine::Rect box;
  Kind kind = Kind::frame;
  std::string id;  // node id, tab index or preset colour
  int index = 0;
  // What the pointer resting on the box is told (untranslated); empty: nothing.
  std::string tooltip;
};

class CharacterPanelView final : public engine::Component, public engine::TapCallbacks, public engine::DragCallbacks {
 public:
  static constexpr double kWidth = 560;
  static constexpr double kHeight = 520;

  CharacterPanelView(CharacterPanelState& state, std::function<engine::Rect()> viewRect);
  ~CharacterPanelView() override;
  void update(double dt) override;
  void render(engine::Canvas& canvas) override;
  [[nodiscard]] bool containsLocalPoint(engine::Vector2 point) const override;
  void onTapDown(engine::TapDownEvent& event) override;
  void onTapUp(engine::TapUpEvent& event) override;
  void onDragStart(engine::DragStartEvent& event) override;
  void onDragUpdate(engine::DragUpdateEvent& event) override;
  void onDragEnd(engine::DragEndEvent& event) override;
  // The mouse wheel at a point of the view, `dy` pixels (positive: the wheel
  // turned away from the player, which shows what lies above). True when the
  // open panel took it; then nothing under it moves.
  bool wheel(engine::Vector2 point, double dy);

  // The boxes of the last frame, topmost last.
  [[nodiscard]] const std::vector<PanelHit>& hits() const { return _hits; }
  // The pieces of the last frame a tool finds by name ("skill-node-" and the
  // node id, "skills-scroll", ...), each cut to what shows of it.
  [[nodiscard]] const std::vector<std::pair<std::string, engine::Rect>>& namedBoxes() const { return _named; }
  [[nodiscard]] const engine::Rect& frameBox() const { return _frame; }
  // Taps a point as the pointer would (tests and the touch path share it).
  void tapAt(engine::Vector2 point);
  // The translated tooltip of what lies under a point of the last frame;
  // empty over nothing that has one, and while the panel is shut.
  [[nodiscard]] std::string tooltipAt(engine::Vector2 point) const;

 private:
  class Text;
  [[nodiscard]] Text& text(const std::string& slot, double size, bool bold, const std::string& value,
                           std::uint32_t argb, bool translate = true, bool italic = false);
  // The text cut into lines no wider than `width` (translated first).
  [[nodiscard]] std::vector<std::string> wrap(const std::string& value, double size, bool bold, double width,
                                              bool translate = true);
  void drawWrapped(engine::Canvas& canvas, const std::string& slot, const std::string& value, double size, bool bold,
                   std::uint32_t argb, engine::Vector2 at, double width, double& y, bool translate = true);
  // The tooltip goes with the box it names: a box cut away by the page's clip
  // takes its tooltip with it rather than leaving it on the box before.
  void hit(engine::Rect box, PanelHit::Kind kind, std::string id = {}, int index = 0, std::string tooltip = {});
  // Names a piece for `namedBoxes`, cut as a hit box is.
  void name(std::string key, engine::Rect box);
  [[nodiscard]] const PanelHit* hitAt(engine::Vector2 point) const;
  void slide(const PanelHit& slider, engine::Vector2 point);
  // The doll's lesson round the offense card: glow, rim, arrow and caption under it.
  void paintDollSpotlight(engine::Canvas& canvas, const engine::Rect& card, const std::optional<engine::Rect>& bar,
                          double& y);

  void paintFrame(engine::Canvas& canvas);
  void paintTabs(engine::Canvas& canvas, const engine::Rect& strip);
  void paintStats(engine::Canvas& canvas, const engine::Rect& area);
  void paintSkills(engine::Canvas& canvas, const engine::Rect& area);
  void paintTree(engine::Canvas& canvas, const engine::Rect& area);
  void paintCard(engine::Canvas& canvas, const engine::Rect& area, double nodeScreenY);
  void paintRites(engine::Canvas& canvas, const engine::Rect& area);
  void paintSkins(engine::Canvas& canvas, const engine::Rect& area);
  void paintSkinTile(engine::Canvas& canvas, const engine::Rect& box, const SkinTileView& tile);
  void paintAppearance(engine::Canvas& canvas, const engine::Rect& area);
  void paintColorDialog(engine::Canvas& canvas, const engine::Rect& view);
  void paintStory(engine::Canvas& canvas, const engine::Rect& area);

  CharacterPanelState& _state;
  std::function<engine::Rect()> _viewRect;
  std::unordered_map<std::string, std::unique_ptr<Text>> _texts;
  std::unordered_map<std::string, std::vector<std::string>> _wrapped;
  std::vector<PanelHit> _hits;
  std::vector<std::pair<std::string, engine::Rect>> _named;
  engine::Rect _frame;
  engine::Rect _view;
  std::optional<PanelHit> _pressed;
  std::optional<PanelHit> _dragging;
  engine::Vector2 _dragLast;
  // While a scrolled page is drawn: the boxes are cut to what shows of it,
  // and the painter leaves where its content ends.
  std::optional<engine::Rect> _clip;
  double _contentBottom = 0;
  // Each known rite's tile as the forge draws it, by rite and width.
  std::map<std::pair<std::int64_t, int>, std::unique_ptr<engine::Image>> _riteTiles;
  // The Appearance tab's figure: the hero's own layered sheets, loaded again
  // when the look or the weapon changes; a drawn figure stands in until then.
  std::shared_ptr<LayeredPreviewState> _preview;
  bool _previewLoading = false;
};

}  // namespace quill::client
