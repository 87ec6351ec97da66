#pragma once
// How one skill node looks on the tree: its breathing glow, a body lit from
// the upper left in its branch's colour, the edge and rim of its kind's
// shape, its glyph, the rings of an unlimited or a chosen node, the ring
// that flashes when a point lands, and where its points pill and title go.
// The view lays the texts; everything else is drawn here, on any canvas.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "components/game/character_panel/skill_tree_model.h"
#include "engine/math/vector2.h"
#include "sim/progression/skill_tree.h"

namespace quill::engine {
class Canvas;
}

namespace quill::client {

struct NodeVisual {
  // The closed outline of a node of that kind around `centre`.
  [[nodiscard]] static std::vector<engine::Vector2> shapeOf(sim::SkillNodeKind kind, engine::Vector2 centre,
                                                            double radius);
  // A regular polygon whose k-th vertex lies at start + 2 pi k / count.
  [[nodiscard]] static std::vector<engine::Vector2> _polygon(engine::Vector2 centre, int count, double radius,
                                                             double start);
};

// The ease-out cubic curve (0.215, 0.61) (0.355, 1) at x in [0, 1].
[[nodiscard]] double easeOutCubic(double x);

class NodePainter {
 public:
  static constexpr double kBoxWidth = 64;
  static constexpr double kBoxHeight = 80;

  struct Args {
    const sim::SkillNode* node = nullptr;
    std::uint32_t color = 0;
    NodeState state = NodeState::locked;
    std::int64_t points = 0;
    bool selected = false;
    bool crowdedOnRight = false;
    bool isRoot = false;
    double t = 0;  // the life phase, [0, 1)
    double f = 1;  // the flash, 1 when none plays
  };
  explicit NodePainter(const Args& args);

  // Steps 1 to 9 of a node: everything but the pill and the title, the
  // box's top left at `origin`.
  void paint(engine::Canvas& canvas, engine::Vector2 origin) const;

  [[nodiscard]] double radius() const { return _r; }
  [[nodiscard]] bool lit() const { return isLit(_a.state); }
  [[nodiscard]] double pulse() const;
  // The glow's alpha; 0: no glow.
  [[nodiscard]] double glowAlpha() const;
  [[nodiscard]] std::uint32_t edgeColor() const;
  [[nodiscard]] std::uint32_t glyphColor() const;
  // The body's gradient stops at 0, 0.5 and 1.
  [[nodiscard]] std::array<std::uint32_t, 3> bodyColors() const;

  // The pill of the points, none for a node of exactly one point.
  [[nodiscard]] bool hasPill() const;
  [[nodiscard]] std::string pillText() const;
  [[nodiscard]] std::uint32_t pillTextColor() const;
  // The pill around a text `textWidth` wide, in box coordinates.
  [[nodiscard]] engine::Rect pillRect(double textWidth) const;
  void paintPill(engine::Canvas& canvas, engine::Vector2 origin, double textWidth) const;
  // Where a title starts below the node: under the pill when there is one.
  [[nodiscard]] double titleTop() const;
  // Only core and keystone nodes carry their title on the tree.
  [[nodiscard]] bool hasTitle() const;
  [[nodiscard]] bool titleBold() const { return _a.node->kind == sim::SkillNodeKind::keystone; }
  [[nodiscard]] std::uint32_t titleColor() const;
  // The title's top left in box coordinates, for a title w by h.
  [[nodiscard]] engine::Vector2 titleTopLeft(double w, double h) const;

 private:
  Args _a;
  double _r;
};

// A disc blurred by a normal blur of `sigma`, laid as rings whose alphas
// add up to the blurred edge.
void paintBlurredDisc(engine::Canvas& canvas, engine::Vector2 centre, double radius, double sigma, std::uint32_t argb,
                      double alpha);

}  // namespace quill::client
