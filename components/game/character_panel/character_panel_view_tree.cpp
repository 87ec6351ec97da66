/*
 * Paints the skills page and the rites list of the character panel, working out every position
 * afresh from `_state` on each paint. paintSkills draws the header and, if a reset is on offer,
 * its bar, then hands the rest of the rectangle to paintTree. That draws the tree from background
 * to nodes under a clip and ends with paintCard for a selected node. While drawing, the methods
 * register tap areas through `hit` and named rectangles through `name`, so both follow what was
 * painted. paintTree also writes the scroll extent to `_state`, and paintRites leaves its end
 * position in `_contentBottom`.
 */
#include "components/game/character_panel/character_panel_view.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "client/l10n/l10n.h"
#include "components/game/character_panel/character_panel_paint.h"
#include "components/game/character_panel/character_panel_state.h"
#include "components/game/character_panel/character_sheet_model.h"
#include "components/game/character_panel/skill_glyphs.h"
#include "components/game/character_panel/skill_node_painter.h"
#include "components/game/forge/forge_view_blocks.h"
#include "components/game/hud/hud_views.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/rendering/canvas.h"
#include "engine/text/text_paint.h"
#include "sim/progression/skill_tree.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using namespace character_panel_paint;

// Points of a quadratic curve from a through control to b.
std::vector<Vector2> panelTreeCurve(Vector2 a, Vector2 control, Vector2 b, int steps = 14) {
  std::vector<Vector2> pts;
  // Both ends are included, so 14 steps give 15 points: t = 0 yields exactly a and t = 1 exactly
  // b. Halfway the weights are 0.25, 0.5 and 0.25, so the curve is pulled towards the control
  // point without reaching it. `steps` must be at least 1, as it is the divisor.
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    const double u = 1 - t;
    pts.emplace_back(u * u * a.x + 2 * u * t * control.x + t * t * b.x,
                     u * u * a.y + 2 * u * t * control.y + t * t * b.y);
  }
  return pts;
}

// Starting at 1 means an empty list or a single point draws nothing.
void panelTreePolyline(Canvas& canvas, const std::vector<Vector2>& pts, const engine::Paint& paint) {
  for (std::size_t i = 1; i < pts.size(); ++i) canvas.drawLine(pts[i - 1], pts[i], paint);
}

double panelTreePolylineLength(const std::vector<Vector2>& pts) {
  double len = 0;
  for (std::size_t i = 1; i < pts.size(); ++i) len += pts[i - 1].distanceTo(pts[i]);
  return len;
}

// Walks the segments, using up `distance` as it goes. With two segments of 10 and a distance of
// 14, the first takes 10 and the result lies 0.4 along the second. A distance past the end gives
// the last point, and zero-length segments are passed over so that nothing is divided by zero. The
// list must hold at least one point, and a negative distance would land before the start.
Vector2 panelTreePointAlong(const std::vector<Vector2>& pts, double distance) {
  for (std::size_t i = 1; i < pts.size(); ++i) {
    const double seg = pts[i - 1].distanceTo(pts[i]);
    if (distance <= seg && seg > 0) return pts[i - 1] + (pts[i] - pts[i - 1]) * (distance / seg);
    distance -= seg;
  }
  return pts.back();
}

// A dashed stroke along the polyline, the dashes shifted by `shift`.
void panelTreeDashed(Canvas& canvas, const std::vector<Vector2>& pts, const engine::Paint& paint, double dash,
                     double gap, double shift = 0) {
  const double length = panelTreePolylineLength(pts);
  const double period = dash + gap;
  // Starting at or before zero lets a partly shifted dash enter at the path's start. With dash 6,
  // gap 5 and shift 3, the first dash spans -3 to 3 and is cut to 0 to 3; the next begins at 8.
  // With shift 8 the first ends at -2, so the `to > from` test drops it. A growing shift moves the
  // dashes towards the start of the path. The period must be above zero or the loop would not
  // advance.
  for (double d = -std::fmod(shift, period); d < length; d += period) {
    const double from = std::max(d, 0.0);
    const double to = std::min(d + dash, length);
    if (to > from) canvas.drawLine(panelTreePointAlong(pts, from), panelTreePointAlong(pts, to), paint);
  }
}

// The hash of a class id, its low 31 bits, so a tree's motes stand still.
std::uint32_t panelTreeSeedOf(const std::string& classId) {
  std::uint32_t h = 2166136261u;
  // The cast keeps bytes above 127 from being sign-extended before the xor. The multiplication
  // wraps modulo 2^32, which is well defined for unsigned values.
  for (const char c : classId) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h & 0x7FFFFFFFu;
}

// A small generator of uniform reals, reseeded on every paint.
struct PanelTreeMoteRandom {
  std::uint32_t state;
  double next() {
    // A linear congruential step that relies on unsigned wraparound. The low 8 bits, the least
    // random ones in such a generator, are dropped; the other 24 are divided by 2^24, so the
    // result is at least 0 and always below 1.
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
  }
};

}  // namespace

// Needs a hero in `_state`, since the pointer is used unchecked. A missing tree is allowed and
// shows only the no-class text. `top` tracks where the header and the reset bar end, and paintTree
// gets what is left beneath.
void CharacterPanelView::paintSkills(Canvas& canvas, const Rect& area) {
  const sim::HeadlessActor& hero = *_state.hero();
  const sim::SkillTree* tree = _state.tree();
  if (tree == nullptr) {
    double y = area.top + 28;
    drawWrapped(canvas, "skills-no-class", kNoClassText, 14, false, kCharacterPanelSoft, Vector2(area.left + 28, y),
                area.width() - 56, y);
    return;
  }
  const sim::SkillPointMap& points = hero.skillPoints.points();
  const std::int64_t available = sim::SkillTreeRules::availablePoints(hero.level(), points);
  const std::int64_t spent = sim::SkillTreeRules::spentPoints(points);
  // Header.
  const Rect header = Rect::fromLTWH(area.left, area.top, area.width(), 46);
  std::string title = tree->className;
  // toupper is undefined for negative values, hence the cast to unsigned char first.
  for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Text& name = text("skills-title", 13, true, title + "  SKILL TREE", 0xFF9A7A3A);
  name.paint(canvas, Vector2(header.left + kCharacterPanelPad, header.top + 5));
  text("skill-points-spent", 11, false, pointsSpentText(spent, nextSkillPointLevel(hero.level())), kPanelMuted)
      .paint(canvas, Vector2(header.left + kCharacterPanelPad, header.top + 7 + name.height()));
  const bool some = available > 0;
  Text& pill = text("skill-points-available", 13, false, pointsToSpendText(available), some ? kPanelGold : kPanelMuted);
  // The width is the text plus a 14 px icon, a 7 px gap and 10 px of padding at each end. The text
  // therefore starts at 31 = 10 + 14 + 7, and these numbers have to change together. The pill is
  // placed from the right edge, so it grows leftwards with its text.
  const double pillW = pill.width() + 14 + 7 + 20;
  const Rect pillBox = Rect::fromLTWH(header.right - kCharacterPanelPad - pillW, header.top + 8, pillW, 30);
  // A pill (corner radius 18, so its ends are round), with points to spend
  // on a soft gold glow that fades out over 10 px past its edge.
  constexpr double kPillRadius = 18;
  constexpr double kPillGlow = 10;
  if (some) {
    // Ten outlines, 1 px apart, at distances 0.5 to 9.5. Squaring the fade makes the glow drop
    // quickly: opacity is about 0.32 on the innermost ring and below 0.001 on the outermost. The
    // corner radius grows with the distance so that the rings stay parallel to the pill.
    for (double d = 0.5; d < kPillGlow; d += 1) {
      const double fade = 1 - d / kPillGlow;
      const Rect ring = Rect::fromLTRB(pillBox.left - d, pillBox.top - d, pillBox.right + d, pillBox.bottom + d);
      canvas.drawPolygon(characterPanelRoundedOutline(ring, kPillRadius + d),
                         characterPanelStroke(kPanelGold, 1, 0.35 * fade * fade));
    }
  }
  canvas.drawPolygon(characterPanelRoundedOutline(pillBox, kPillRadius),
                     characterPanelFill(some ? 0xFF3A2A12 : 0xFF2A211B));
  canvas.drawPolygon(characterPanelRoundedOutline(pillBox, kPillRadius),
                     characterPanelStroke(some ? kPanelGold : kCharacterPanelFrameRim, 1));
  this->name("skill-points-available", pillBox);
  GlyphPainter{.icon = sim::SkillIcon::spell, .color = some ? kPanelGold : kPanelMuted}.paint(
      canvas, Vector2(pillBox.left + 10, pillBox.top + 8), Vector2(14, 14));
  pill.paint(canvas, Vector2(pillBox.left + 31, pillBox.top + (30 - pill.height()) / 2));
  canvas.drawRect(Rect::fromLTWH(header.left, header.bottom - 1, header.width(), 1),
                  characterPanelFill(kCharacterPanelFrameRim));
  double top = header.bottom;
  // The reset offer.
  if (_state.skills().resetNpcId()) {
    const SkillResetOffer::View offer = _state.resetOffer().view(_state.skills().resetNpcName(), hero.gold, points);
    const double buttonW = 110;
    // Three paddings are taken off: left of the text, between text and button, and right of the
    // button. The same width is used when the text is drawn below, so the line count found here
    // fits the bar.
    const std::vector<std::string> lines = wrap(offer.text, 12, false, area.width() - 3 * kCharacterPanelPad - buttonW);
    // One line would need 28 px and is raised to the minimum of 40, which leaves room for the 28
    // px button; two lines need 44.
    const double barH = std::max(40.0, 12 + 16.0 * static_cast<double>(lines.size()));
    const Rect bar = Rect::fromLTWH(area.left, top, area.width(), barH);
    this->name("skill-reset-offer", bar);
    canvas.drawRect(bar, characterPanelFill(0xFF2B1614));
    canvas.drawRect(Rect::fromLTWH(bar.left, bar.bottom - 1, bar.width(), 1), characterPanelFill(0xFFC45C5C));
    double ty = bar.top + 6;
    drawWrapped(canvas, "skill-reset-text", offer.text, 12, false, kCharacterPanelSoft,
                Vector2(bar.left + kCharacterPanelPad, ty), area.width() - 3 * kCharacterPanelPad - buttonW, ty);
    const Rect button =
        Rect::fromLTWH(bar.right - kCharacterPanelPad - buttonW, bar.top + (barH - 28) / 2, buttonW, 28);
    canvas.drawRect(button, characterPanelFill(!offer.enabled ? 0xFF2A211B : offer.armed ? 0xFFB8431B : 0xFF6E2A22));
    Text& label = text("skill-reset-button", 12, false, offer.button, offer.enabled ? 0xFFFFFFFF : kPanelMuted);
    label.paint(canvas, Vector2(button.left + (buttonW - label.width()) / 2, button.top + (28 - label.height()) / 2));
    // A disabled offer still shows its button, in muted colours, but registers no tap area for it.
    if (offer.enabled) hit(button, PanelHit::Kind::reset);
    top = bar.bottom;
  }
  paintTree(canvas, Rect::fromLTRB(area.left, top, area.right, area.bottom));
}

// Draws back to front: background, branch glows, motes, root ring, limbs, labels, nodes, top
// shade, hint strip, card. Limbs come before nodes so that the nodes cover their ends. Needs both
// a hero and a tree, which paintSkills has checked for the tree. If no height is left it returns
// early and the scroll extent keeps its earlier value.
void CharacterPanelView::paintTree(Canvas& canvas, const Rect& whole) {
  const sim::HeadlessActor& hero = *_state.hero();
  const sim::SkillTree& tree = *_state.tree();
  const sim::SkillPointMap& points = hero.skillPoints.points();
  const std::int64_t available = sim::SkillTreeRules::availablePoints(hero.level(), points);
  const double w = whole.width();
  if (w <= 0 || whole.height() <= 0) return;
  // The reset hint keeps a strip of its own along the foot: the tree scrolls
  // and is clipped above it, so no node or label is ever drawn over its words.
  const std::string hint = skillResetHint();
  const std::vector<std::string> hintLines = hint.empty() ? std::vector<std::string>{} : wrap(hint, 10, false, w - 20);
  // Each hint line takes 13 px above a 6 px margin. With the bottom at 600 and one line, the words
  // start at 581 and the tree area ends at 577. Without a hint this is simply 6 px above the
  // bottom, and the branch labels are still tested against it.
  const double hintTop = whole.bottom - 6 - 13.0 * static_cast<double>(hintLines.size());
  const Rect area = hint.empty() ? whole : Rect::fromLTRB(whole.left, whole.top, whole.right, hintTop - 4);
  const double h = area.height();
  if (h <= 0) return;
  const SkillTreeLayout layout(tree, w, h);
  const double H = layout.height();
  // The extent is stored before the offset is read, so the state knows this paint's size first. A
  // content height within 1 px of the view counts as fitting, which keeps rounding from making the
  // tree scrollable.
  _state.setScrollExtent(H > h + 1 ? H - h : 0);
  const double scroll = _state.scrollOffset();
  // Content y to the screen: offset 0 shows the bottom of the content.
  const double shift = area.top - (H - h - scroll);
  const auto at = [&](const sim::SkillNode& n) {
    const Vector2 p = layout.positionOf(n);
    return Vector2(area.left + p.x, p.y + shift);
  };
  // One animation cycle lasts 3.6 seconds, with t running from 0 up to but not including 1. Each
  // motion driven by t must look the same at both ends of the cycle, or it would jump when t
  // wraps.
  const double t = std::fmod(_state.elapsedSeconds() / 3.6, 1.0);
  canvas.save();
  canvas.clipRect(area);
  hit(area, PanelHit::Kind::tree);
  this->name("skills-scroll", area);
  // Background: darker away from the root.
  const Vector2 root = at(tree.root());
  canvas.drawRect(area, characterPanelFill(0xFF0B0807));
  const double far = 0.95 * std::max(w, H);
  // The largest disc goes first, since the smaller ones are laid over it. Their half opacity lets
  // the layers blend, from the dark colour at the rim to the warmer one near the root.
  for (int i = 10; i >= 1; --i) {
    const double f = static_cast<double>(i) / 10;
    canvas.drawCircle(root, far * f, characterPanelFill(lerpArgb(0xFF30231A, 0xFF0B0807, f), 0.5));
  }
  // Null while no exclusive branch is taken. Below it is compared by address with the elements of
  // `tree.branches`, so the loops must go over that list by reference, never over copies.
  const sim::SkillBranch* chosen = tree.chosenExclusiveBranch(points);
  for (const sim::SkillBranch& branch : tree.branches) {
    Vector2 sum;
    int n = 0;
    for (const sim::SkillNode& node : tree.nodes) {
      if (node.branchId == branch.id) {
        sum += at(node);
        ++n;
      }
    }
    if (n == 0) continue;
    // The glow sits at the mean position of the branch's nodes. The check above keeps an empty
    // branch from dividing by zero.
    const Vector2 centre = sum / n;
    const bool closed = branch.exclusive && chosen != nullptr && chosen != &branch;
    const bool mine = branch.exclusive && chosen == &branch;
    const double alpha = closed ? 0.03 : mine ? 0.26 : 0.13;
    const double radius = branch.exclusive ? 150 : 90;
    // Four stacked discs imitate a gradient: the centre lies under all four and the rim under one.
    // For an exclusive branch the radii are 150, 112.5, 75 and 37.5.
    for (int i = 4; i >= 1; --i) {
      canvas.drawCircle(centre, radius * i / 4, characterPanelFill(0xFF000000u | branch.color, alpha / 2.5));
    }
  }
  PanelTreeMoteRandom random{panelTreeSeedOf(tree.classId)};
  for (int i = 0; i < 90; ++i) {
    // Five draws per mote in a fixed order, from a generator seeded by the class, put each mote in
    // the same place on every paint. Adding, dropping or reordering a draw would move the motes.
    // They stand for x, y, twinkle phase, brightness and size; y is spread over the full content
    // height, so motes scroll with the tree.
    const double u1 = random.next(), u2 = random.next(), u3 = random.next(), u4 = random.next(), u5 = random.next();
    const double alpha = std::clamp(
        (u4 * 0.28 + 0.1) * ((std::sin(2 * std::numbers::pi * (u3 + t)) * 0.5 + 0.5) * 0.45 + 0.55), 0.0, 1.0);
    canvas.drawCircle(Vector2(area.left + u1 * w, area.top - (H - h - scroll) + u2 * H), u5 * 0.9 + 0.5,
                      characterPanelFill(0xFFFFE9C4, alpha));
  }
  // The turning ring around the root.
  canvas.drawCircle(root, 33, characterPanelStroke(kPanelGold, 1, 0.22));
  for (int k = 0; k < 12; ++k) {
    // The arcs start 30 degrees apart and turn by 120 degrees in a cycle. That is four whole
    // steps, so the ring looks unchanged when t wraps.
    const double a0 = k * std::numbers::pi / 6 + t * 2 * std::numbers::pi / 3;
    std::vector<Vector2> arc;
    for (int s = 0; s <= 4; ++s) {
      const double a = a0 + std::numbers::pi / 14 * s / 4;
      arc.emplace_back(root.x + 39 * std::cos(a), root.y + 39 * std::sin(a));
    }
    panelTreePolyline(canvas, arc, characterPanelStroke(kPanelGold, 1, 0.22));
  }
  // Limbs.
  for (const sim::SkillNode& child : tree.nodes) {
    for (const std::string& parentId : child.hangsFrom) {
      const sim::SkillNode* parent = tree.node(parentId);
      if (parent == nullptr) continue;
      const Vector2 a = at(*parent);
      const Vector2 b = at(child);
      // limbControlPoint works with x measured from the area's left edge, so `area.left` is taken
      // off here and added back to its result. No control point means that this limb is not drawn.
      const std::optional<Vector2> control = limbControlPoint(a - Vector2(area.left, 0), b - Vector2(area.left, 0), w);
      if (!control) continue;
      const std::vector<Vector2> path = panelTreeCurve(a, *control + Vector2(area.left, 0), b);
      const std::uint32_t colour = layout.colorOf(child);
      const NodeState state = skillNodeStateOf(tree, child, points, available);
      // The points looked up are the parent's, while the state above is the child's; the look of a
      // limb depends on both.
      const std::int64_t* held = points.get(parent->id);
      switch (limbLookOf(state, held != nullptr && *held > 0)) {
        case LimbLook::lit: {
          panelTreePolyline(canvas, path, characterPanelStroke(colour, 8, 0.3));
          panelTreePolyline(canvas, path, characterPanelStroke(lightenArgb(colour, 0.35), 2.6));
          const double len = panelTreePolylineLength(path);
          // Two beads run half a path apart from parent to child. Over one cycle each moves 1.5
          // lengths, so the bead from 0 ends at 0.5 and the other at 0: they trade places and the
          // wrap goes unseen.
          for (int i = 0; i < 2; ++i) {
            canvas.drawCircle(panelTreePointAlong(path, std::fmod(i / 2.0 + t * 1.5, 1.0) * len), 1.7,
                              characterPanelFill(lightenArgb(colour, 0.8)));
          }
          break;
        }
        case LimbLook::forsaken:
          panelTreeDashed(canvas, path, characterPanelStroke(0xFF2E251D, 1.4), 3, 6);
          break;
        case LimbLook::dashedOpen:
          // The dashes move by 22 px in a cycle, exactly two periods of 6 + 5, so they join up
          // when t wraps. Changing the dash or gap means changing this factor too.
          panelTreeDashed(canvas, path, characterPanelStroke(colour, 2, 0.75), 6, 5, t * 22);
          break;
        case LimbLook::dashedHeld:
          panelTreeDashed(canvas, path, characterPanelStroke(colour, 2, 0.45), 6, 5);
          break;
        case LimbLook::plain:
          panelTreePolyline(canvas, path, characterPanelStroke(0xFF3B2E23, 2));
          break;
      }
    }
  }
  // Branch labels at each branch's far end.
  for (const sim::SkillBranch& branch : tree.branches) {
    const sim::SkillNode* first = nullptr;
    const sim::SkillNode* last = nullptr;
    const sim::SkillNode* before = nullptr;
    // First, last and next-to-last are taken in the order of `tree.nodes`, not by position. A
    // branch without nodes gets no label.
    for (const sim::SkillNode& node : tree.nodes) {
      if (node.branchId != branch.id) continue;
      if (first == nullptr) first = &node;
      before = last;
      last = &node;
    }
    if (last == nullptr) continue;
    const bool closed = branch.exclusive && chosen != nullptr && chosen != &branch;
    const Vector2 L = at(*last);
    const double r = skillNodeRadius(last->kind);
    std::string title = branch.title;
    for (char& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::uint32_t colour =
        closed ? 0xFF5A4C3E : lightenArgb(0xFF000000u | branch.color, branch.exclusive ? 0.25 : 0.1);
    Text& label = text("branch-" + branch.id, branch.exclusive ? 12 : 10, true, title, colour, false);
    // The last two nodes tell which way the branch runs: if y falls from one to the next, the
    // label goes below the last node, otherwise above. A branch with a single node has no `before`
    // and gets its label above.
    const bool down = before != nullptr && last->y < before->y;
    double ty = down ? L.y + r + (last->maxRank && *last->maxRank == 1 ? 20 : 34) : L.y - r - 9 - label.height();
    label.paint(canvas, Vector2(L.x - label.width() / 2, ty));
    if (branch.exclusive) {
      // With no branch chosen, `closed` is false and `chosen` matches nothing, so each exclusive
      // branch invites a choice.
      const std::string sub = closed ? "path not taken" : chosen == &branch ? "your path" : "exclusive - choose one";
      Text& s = text("branch-sub-" + branch.id, 9, false, sub, closed ? 0xFF4D4136 : 0xFF9C8B74);
      const double sy = down ? ty + label.height() + 1 : ty - 1 - s.height();
      s.paint(canvas, Vector2(L.x - s.width() / 2, sy));
      // A path that starts from nothing is named at its start too, under its first node.
      const Vector2 F = at(*first);
      const double top = F.y + skillNodeRadius(first->kind) + 22;
      // Never under the reset hint along the area's foot.
      const bool clearOfHint = top + label.height() + s.height() + 4 < hintTop;
      // The test `first != last` keeps a branch of one node from being named twice. The same Text
      // objects are painted again here, at the second position.
      if (first->hangsFrom.empty() && first != last && clearOfHint) {
        label.paint(canvas, Vector2(F.x - label.width() / 2, top));
        s.paint(canvas, Vector2(F.x - s.width() / 2, top + label.height() + 1));
      }
    }
  }
  // Nodes.
  const std::optional<std::string>& selected = _state.skills().selectedNodeId();
  // Filled only when the selected id belongs to a node of this tree, and measured from the top of
  // the area. The card is not drawn while it is empty.
  std::optional<double> selectedY;
  for (const sim::SkillNode& node : tree.nodes) {
    const Vector2 c = at(node);
    const std::uint32_t colour = layout.colorOf(node);
    const NodeState state = skillNodeStateOf(tree, node, points, available);
    const std::int64_t* held = points.get(node.id);
    const std::int64_t p = held != nullptr ? *held : 0;
    const bool isSelected = selected == node.id;
    if (isSelected) selectedY = c.y - area.top;
    // Only the node learned last flashes, and only while the phase is below 1. The other nodes are
    // given 1.0, the finished phase.
    const bool flashing = _state.skills().lastLearnedNodeId() == node.id && _state.flashPhase() < 1;
    const NodePainter painter({.node = &node,
                               .color = colour,
                               .state = state,
                               .points = p,
                               .selected = isSelected,
                               .crowdedOnRight = layout.crowdedOnRight(node),
                               .isRoot = &node == &tree.root(),
                               .t = t,
                               .f = flashing ? _state.flashPhase() : 1.0});
    // The painter works from the top left of its box, in which the node's centre lies at half the
    // width and 32 px down. Pill and title positions are relative to this same origin.
    const Vector2 origin = c - Vector2(NodePainter::kBoxWidth / 2, 32);
    painter.paint(canvas, origin);
    // The points pill, then the title of a core or keystone node.
    if (painter.hasPill()) {
      Text& pillText = text("node-pts-" + node.id, 9.5, true, painter.pillText(), painter.pillTextColor(), false);
      painter.paintPill(canvas, origin, pillText.width());
      const engine::Rect pill = painter.pillRect(pillText.width());
      pillText.paint(canvas, origin + Vector2(pill.left + (pill.width() - pillText.width()) / 2,
                                              pill.top + (pill.height() - pillText.height()) / 2));
    }
    if (painter.hasTitle()) {
      const double size = 10;
      const bool bold = painter.titleBold();
      const std::vector<std::string> lines = wrap(node.title, size, bold, 110, false);
      double w = 0;
      double h = 0;
      // The lines are measured first and painted afterwards, as titleTopLeft needs the size of the
      // whole block. The pointers must stay valid while text() is called for later lines. In this
      // block `w`, `h` and `at` hide the outer variables of the same names.
      std::vector<Text*> shown;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        Text& line =
            text("node-title-" + node.id + "-" + std::to_string(i), size, bold, lines[i], painter.titleColor(), false);
        w = std::max(w, line.width());
        h += line.height();
        shown.push_back(&line);
      }
      const Vector2 at = origin + painter.titleTopLeft(w, h);
      double y = at.y;
      for (Text* line : shown) {
        line->paint(canvas, Vector2(at.x + (w - line->width()) / 2, y));
        y += line->height();
      }
    }
    // Only the part inside the tree area takes taps: a node scrolled under
    // the header must not take the header's.
    const Rect box = Rect::fromLTWH(c.x - 32, c.y - 32, 64, 80);
    if (box.overlaps(area)) {
      // With the area's top at 100 and a node centred at 110, the box spans 78 to 158 and is cut
      // to 100 to 158. A node wholly outside the area registers neither a tap area nor a name.
      const Rect shown = Rect::fromLTRB(std::max(box.left, area.left), std::max(box.top, area.top),
                                        std::min(box.right, area.right), std::min(box.bottom, area.bottom));
      hit(shown, PanelHit::Kind::node, node.id);
      this->name("skill-node-" + node.id, shown);
    }
  }
  // The shade while more of the tree lies above.
  if (const double shade = _state.moreAboveShade(); shade > 0) {
    // Thirteen strips of 2 px cover the top 26 px, the shade falling from full strength to a
    // thirteenth of it. They are drawn after the nodes so that these fade too.
    for (int i = 0; i < 13; ++i) {
      canvas.drawRect(Rect::fromLTWH(area.left, area.top + i * 2, w, 2),
                      characterPanelFill(0xE60B0807, shade * (1 - i / 13.0)));
    }
    const Vector2 cc(area.left + w / 2, area.top + 12);
    // The six points form a chevron pointing up, with its tip at (0, -4), as y grows downwards.
    canvas.drawPolygon({cc + Vector2(-7, 4), cc + Vector2(0, -4), cc + Vector2(7, 4), cc + Vector2(5, 6),
                        cc + Vector2(0, 0), cc + Vector2(-5, 6)},
                       characterPanelFill(0xFF9A7A3A, shade));
  }
  canvas.restore();
  // This waits for the restore above: the strip lies outside the tree's clip and would otherwise
  // not appear.
  if (!hint.empty()) {
    canvas.save();
    canvas.clipRect(whole);
    canvas.drawRect(Rect::fromLTRB(whole.left, area.bottom, whole.right, whole.bottom), characterPanelFill(0xFF0B0807));
    canvas.drawRect(Rect::fromLTWH(whole.left, area.bottom, w, 1), characterPanelFill(0xFF6B5340, 0.5));
    double y = hintTop;
    drawWrapped(canvas, "skills-reset-hint", hint, 10, false, kPanelMuted, Vector2(whole.left + 10, y), w - 20, y);
    canvas.restore();
  }
  // The open node's card lies over everything, the hint's strip too.
  if (selected && tree.node(*selected) != nullptr && selectedY) {
    canvas.save();
    canvas.clipRect(whole);
    paintCard(canvas, whole, *selectedY);
    canvas.restore();
  }
}

// Collects all text lines with their colours first, because the card's height, and so its place
// when docked at the bottom, depends on how many there are. Then it draws the frame, the lines and
// the close cross, and in the right-hand column either the learn button or the reason why learning
// is blocked.
void CharacterPanelView::paintCard(Canvas& canvas, const Rect& area, double nodeScreenY) {
  const sim::HeadlessActor& hero = *_state.hero();
  const sim::SkillTree& tree = *_state.tree();
  const sim::SkillNode& node = *tree.node(*_state.skills().selectedNodeId());
  // Built here only to ask for the node's colour; no positions are taken from it.
  const SkillTreeLayout layout(tree, area.width(), area.height());
  const std::uint32_t colour = layout.colorOf(node);
  const std::int64_t* held = hero.skillPoints.points().get(node.id);
  const std::int64_t points = held != nullptr ? *held : 0;
  // An empty result means that the node can be learned now, and it decides below between the
  // button and the reason.
  const std::optional<sim::SkillBlock> block = sim::SkillTreeRules::blockFor(
      hero.hunterClassId ? std::optional<std::string_view>(*hero.hunterClassId) : std::nullopt, hero.level(), node.id,
      hero.skillPoints.points());
  const double cardW = area.width() - 16;
  // Leaves out the 132 px column for the block reason, its 8 px margin and 24 px of padding. An
  // area 400 px wide gives a card of 384 and text of 220.
  const double textW = cardW - 132 - 8 - 24;
  std::vector<std::pair<std::string, std::uint32_t>> lines;
  std::string subline;
  for (const std::string& part : skillDetailSublineParts(tree, node)) {
    subline += (subline.empty() ? "" : "  -  ") + L10n::render(QString::fromStdString(part)).toStdString();
  }
  for (const std::string& l : wrap(subline, 10, false, textW, false)) lines.emplace_back(l, kPanelMuted);
  const std::vector<SkillEffectLine> effects = skillEffectLines(node, points);
  // A long table of levels is shortened to what the card can hold.
  const std::size_t maxEffects = 8;
  // The limit counts effects, not lines: a long effect may wrap and add several.
  for (std::size_t i = 0; i < effects.size() && i < maxEffects; ++i) {
    for (const std::string& l : wrap(effects[i].text, 12, false, textW)) {
      lines.emplace_back(l, effects[i].plain ? kCharacterPanelText : kPanelGold);
    }
  }
  const sim::SkillBranch* branch = tree.branchOf(node);
  // The branch's blurb appears only until the first point is spent, and not on nodes with a single
  // rank. A node without a `maxRank` counts as having more than one.
  if (branch != nullptr && !(node.maxRank && *node.maxRank == 1) && points == 0 && !branch->blurb.empty()) {
    for (const std::string& l : wrap(branch->blurb, 10, false, textW)) lines.emplace_back(l, kPanelMuted);
  }
  // The node's note stands apart from what it does: its lines are set in italics.
  const std::size_t noteFrom = lines.size();
  if (node.note) {
    for (const std::string& l : wrap(*node.note, 10, false, textW)) lines.emplace_back(l, kPanelMuted);
  }
  // The height is reckoned at 15 px a line plus 34, so six lines give 124. It must be known before
  // drawing, since a card docked at the bottom is placed from its lower edge upwards.
  const double cardH = 14 + 20 + 15.0 * static_cast<double>(lines.size());
  const bool top = skillCardDocksTop(nodeScreenY, area.height(), area.height(), 0);
  const Rect card = Rect::fromLTWH(area.left + 8, top ? area.top + 8 : area.bottom - 8 - cardH, cardW, cardH);
  canvas.drawRect(card, characterPanelFill(0xF4140F0C));
  characterPanelFrame(canvas, card, colour, 1, 0.7);
  hit(card, PanelHit::Kind::card);
  this->name("skill-detail-card", card);
  Text& name = text("skill-detail-name", 16, true, node.title, lightenArgb(colour, 0.35), false);
  name.paint(canvas, Vector2(card.left + 12, card.top + 6));
  double y = card.top + 8 + name.height();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool effect = lines[i].second != kPanelMuted || i > 0;
    // Muted lines are set at 10 and the others at 12, the sizes they were wrapped with above. If
    // one side changes alone, lines no longer fit the text width.
    Text& line = text("skill-detail-line-" + std::to_string(i), effect && lines[i].second != kPanelMuted ? 12 : 10,
                      false, lines[i].first, lines[i].second, false, i >= noteFrom);
    line.paint(canvas, Vector2(card.left + 12, y));
    y += line.height() + 1;
  }
  const Rect close = Rect::fromLTWH(card.right - 28, card.top + 4, 24, 24);
  canvas.drawLine(Vector2(close.left + 6, close.top + 6), Vector2(close.right - 6, close.bottom - 6),
                  characterPanelStroke(kPanelMuted, 1.6));
  canvas.drawLine(Vector2(close.right - 6, close.top + 6), Vector2(close.left + 6, close.bottom - 6),
                  characterPanelStroke(kPanelMuted, 1.6));
  // Registered after the card's own area, which contains it, just as nodes follow the tree's area.
  // Keep this order from the outer area to the inner one.
  hit(close, PanelHit::Kind::cardClose);
  this->name("skill-detail-close", close);
  if (!block) {
    Text& label = text("skill-learn-button", 12, true, skillLearnLabel(points), 0xFFFFFFFF);
    // The button is at least 120 px wide and grows leftwards for a longer label, its right edge
    // staying 8 px inside the card.
    const double bw = std::max(120.0, label.width() + 16);
    const Rect button = Rect::fromLTWH(card.right - 8 - bw, card.top + 32, bw, 28);
    canvas.drawRect(button, characterPanelFill(darkenArgb(colour, 0.25)));
    characterPanelFrame(canvas, button, lightenArgb(colour, 0.4));
    label.paint(canvas, Vector2(button.left + (bw - label.width()) / 2, button.top + (28 - label.height()) / 2));
    hit(button, PanelHit::Kind::learn, node.id);
  } else {
    const std::vector<std::string> blockLines = wrap(skillBlockText(*block), 11, false, 132);
    double by = card.top + 32;
    for (std::size_t i = 0; i < blockLines.size(); ++i) {
      Text& b = text("skill-detail-block-" + std::to_string(i), 11, false, blockLines[i],
                     *block == sim::SkillBlock::maxed ? kPanelGold : kPanelMuted, false);
      // Each line is aligned to the right by its own width, starting at the height where the
      // button would otherwise be.
      b.paint(canvas, Vector2(card.right - 8 - b.width(), by));
      by += b.height();
    }
  }
}

// Lays the list out from top to bottom with a single running `y`, which each section moves past
// itself. Sections that do not apply, such as the filter field or the no-match text, leave it
// alone and so take up no room.
void CharacterPanelView::paintRites(Canvas& canvas, const Rect& area) {
  const sim::HeadlessActor& hero = *_state.hero();
  const std::vector<RiteEntry> known = knownRitesOf(hero);
  const RitesView view = ritesViewOf(known, riteRecipeCount(), _state.riteFilter());
  const double left = area.left + kCharacterPanelPad;
  const double width = area.width() - 2 * kCharacterPanelPad;
  double y = area.top + 10;
  // The count is set as the category headings are: one heading style for the list.
  Text& count = text("character-rites-count", 11, true, view.count, 0xFF9A7A3A);
  count.paint(canvas, Vector2(left, y));
  y += count.height() + 4;
  drawWrapped(canvas, "character-rites-hint", view.hint, 11, false, kPanelMuted, Vector2(left, y), width, y);
  y += 8;
  if (view.showFilter) {
    const Rect field = Rect::fromLTWH(left, y, width, 28);
    canvas.drawRect(field, characterPanelFill(kCharacterPanelCardFill));
    characterPanelFrame(canvas, field, kCharacterPanelFrameRim);
    canvas.drawCircle(Vector2(field.left + 13, field.top + 12), 5, characterPanelStroke(kPanelMuted, 1.5));
    canvas.drawLine(Vector2(field.left + 17, field.top + 16), Vector2(field.left + 21, field.top + 20),
                    characterPanelStroke(kPanelMuted, 1.5));
    const bool empty = _state.riteFilter().empty();
    // An empty filter shows a muted prompt; otherwise the typed text gets a trailing underscore as
    // a cursor, which is not part of the filter itself.
    Text& typed =
        text("character-rites-filter", 12, false, empty ? "Filter rites by name or effect" : _state.riteFilter() + "_",
             empty ? kPanelMuted : kCharacterPanelText, empty);
    typed.paint(canvas, Vector2(field.left + 28, field.top + (28 - typed.height()) / 2));
    if (!empty) {
      const Rect clear = Rect::fromLTWH(field.right - 26, field.top + 2, 24, 24);
      canvas.drawLine(Vector2(clear.left + 7, clear.top + 7), Vector2(clear.right - 7, clear.bottom - 7),
                      characterPanelStroke(kCharacterPanelSoft, 1.5));
      canvas.drawLine(Vector2(clear.right - 7, clear.top + 7), Vector2(clear.left + 7, clear.bottom - 7),
                      characterPanelStroke(kCharacterPanelSoft, 1.5));
      hit(clear, PanelHit::Kind::riteFilterClear, {}, 0, "Clear filter");
      this->name("character-rites-filter-clear", clear);
    }
    // The 28 px field plus a 6 px gap.
    y += 34;
  }
  if (!view.noMatch.empty()) {
    drawWrapped(canvas, "character-rites-nomatch", view.noMatch, 12, false, kCharacterPanelSoft, Vector2(left, y),
                width, y);
  }
  // Each rite is the forge's known-rite tile, drawn once at twice its size
  // for a sharp edge and laid in at its own.
  const auto riteRow = [&](const RiteEntry& r) {
    const int w = static_cast<int>(std::floor(width));
    // Looking up a new key adds an empty slot, which is filled at once and reused on later paints.
    // The whole-pixel width is part of the key, so after a change of width a tile is rendered anew
    // instead of being stretched.
    std::unique_ptr<engine::Image>& picture = _riteTiles[{r.id, w}];
    if (picture == nullptr) {
      picture = std::make_unique<engine::QtImage>(ForgeKnownRiteTile::picture(r.id, w, 2));
    }
    engine::Paint smooth;
    // The picture is twice the target size and gets scaled down here, hence the high-quality
    // filter.
    smooth.filterQuality = engine::FilterQuality::high;
    canvas.drawImageRect(*picture, picture->getBoundingRect(),
                         Rect::fromLTWH(left, y, w, ForgeKnownRiteTile::kHeight), smooth);
    this->name("character-rite-" + std::to_string(r.id), Rect::fromLTWH(left, y, w, ForgeKnownRiteTile::kHeight));
    y += ForgeKnownRiteTile::kHeight + 6;
  };
  for (const RiteGroup& g : view.groups) {
    Text& heading = text("character-rites-category-" + std::to_string(g.category), 11, true, g.heading, 0xFF9A7A3A);
    heading.paint(canvas, Vector2(left, y));
    y += heading.height() + 3;
    for (const RiteEntry* r : g.rites) riteRow(*r);
  }
  for (const RiteEntry* r : view.uncategorised) riteRow(*r);
  // Includes the gap after the last tile.
  _contentBottom = y;
}

}  // namespace quill::client
