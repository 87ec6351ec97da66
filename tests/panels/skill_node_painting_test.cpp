// How a skill node and its glyph are drawn: the glyph of each icon key, what
// it leaves of the canvas, its alpha and its holes on a real painter; the
// node's glow, edge, rings, pill and title by its state.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "components/game/character_panel/skill_glyphs.h"
#include "components/game/character_panel/skill_node_painter.h"
#include "engine/qt/qpainter_canvas.h"
#include "engine/rendering/recording_canvas.h"
#include "sim/progression/skill_tree.h"

namespace quill::client {
namespace {

using engine::RecordingCanvas;
using engine::Vector2;
using I = sim::SkillIcon;

// Written out by hand: an icon missing from this list goes unchecked by the tests that loop over
// it.
constexpr I kAllIcons[] = {I::heart,  I::mana,   I::sword, I::axe,     I::dagger, I::fist,  I::bow,
                           I::shield, I::thorns, I::boot,  I::speed,   I::regen,  I::blood, I::skull,
                           I::fire,   I::ice,    I::bolt,  I::leaf,    I::star,   I::eye,   I::summon,
                           I::spell,  I::rage,   I::wall,  I::phoenix, I::moon};

// Every drawing of a glyph as the device sees it: the operation, its blend,
// and its points through the transform in force, rounded to a hundredth.
std::vector<std::string> deviceDraws(I icon, Vector2 centre, double scale, std::uint32_t argb = 0xFFFFFFFF) {
  RecordingCanvas canvas;
  paintSkillGlyph(canvas, centre, icon, argb, scale);
  std::vector<std::string> out;
  for (const RecordingCanvas::Command& c : canvas.draws()) {
    std::string line =
        std::to_string(static_cast<int>(c.op)) + ":" + std::to_string(static_cast<int>(c.paint.blendMode));
    for (const Vector2 p : c.points) {
      const Vector2 d = c.matrix.map(p);
      // Rounding to a hundredth absorbs floating-point noise: 50.004 and 50.001 both become 5000.
      line += " " + std::to_string(std::lround(d.x * 100)) + "," + std::to_string(std::lround(d.y * 100));
    }
    // A circle's radius is scaled by the transform's own scale.
    if (c.op == RecordingCanvas::Op::drawCircle) {
      // The hypotenuse keeps the scale right under rotation, where m0 alone would shrink to 0 at a
      // quarter turn. A radius of 0.5 at scale 20 is written as r1000, turned or not. This relies
      // on the scale being the same on both axes.
      line += " r" + std::to_string(std::lround(c.radius * std::hypot(c.matrix.m0, c.matrix.m1) * 100));
    }
    out.push_back(line);
  }
  return out;
}

TEST(SkillGlyphs, EachKeyDrawsAGlyphOfItsOwnAndAnUnknownKeyTheCrescent) {
  std::set<std::vector<std::string>> seen;
  for (const I icon : kAllIcons) {
    const std::vector<std::string> draws = deviceDraws(icon, {50, 50}, 20);
    EXPECT_FALSE(draws.empty()) << static_cast<int>(icon);
    // insert() reports false in second when an equal drawing is already in the set, so a key
    // listed twice in kAllIcons would fail here too.
    EXPECT_TRUE(seen.insert(draws).second) << "icon " << static_cast<int>(icon) << " draws like another";
  }
  // The cast makes a key outside the list. The moon is in the loop above, which has already
  // required it to draw something, so two empty drawings cannot pass for a match.
  EXPECT_EQ(deviceDraws(static_cast<I>(99), {50, 50}, 20), deviceDraws(I::moon, {50, 50}, 20));
}

TEST(SkillGlyphs, NoGlyphLeavesItsTurnsOrLayersOnTheCanvas) {
  for (const I icon : kAllIcons) {
    RecordingCanvas canvas;
    paintSkillGlyph(canvas, {40, 30}, icon, 0xCCFFEEDD, 12);
    // The two checks catch different slips: the depth finds a save or layer left open, the
    // identity finds a transform applied outside any save, which balanced saves would not reveal.
    EXPECT_EQ(canvas.saveDepth(), 0) << static_cast<int>(icon);
    EXPECT_TRUE(canvas.currentTransform().isIdentity()) << static_cast<int>(icon);
    // A star drawn after it stands upright where a star alone stands.
    const std::size_t before = canvas.draws().size();
    paintSkillGlyph(canvas, {40, 30}, I::star, 0xFFFFFFFF, 12);
    const std::vector<RecordingCanvas::Command> all = canvas.draws();
    RecordingCanvas alone;
    paintSkillGlyph(alone, {40, 30}, I::star, 0xFFFFFFFF, 12);
    // An assertion that stops the test, because the loop indexes both lists by the length of one.
    ASSERT_EQ(all.size() - before, alone.draws().size());
    for (std::size_t i = 0; i < alone.draws().size(); ++i) {
      // Comparing the matrices is enough here: the same star is drawn both times, so a turn or
      // shift left behind by the first glyph would show in them.
      EXPECT_EQ(all[before + i].matrix, alone.draws()[i].matrix) << "after icon " << static_cast<int>(icon);
    }
  }
}

TEST(SkillGlyphs, TheGlyphScalesWholeStrokesIncluded) {
  for (const I icon : {I::bow, I::speed, I::ice, I::eye, I::sword}) {
    RecordingCanvas small;
    RecordingCanvas large;
    // Both glyphs are centred on the origin, so going from one size to the other is a plain
    // multiplication. With any other centre the offset would be multiplied as well and the points
    // would not meet.
    paintSkillGlyph(small, {0, 0}, icon, 0xFFFFFFFF, 7);
    paintSkillGlyph(large, {0, 0}, icon, 0xFFFFFFFF, 20);
    const auto a = small.draws();
    const auto b = large.draws();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      ASSERT_EQ(a[i].points.size(), b[i].points.size());
      for (std::size_t k = 0; k < a[i].points.size(); ++k) {
        // Points are compared after their matrices, so it does not matter whether a glyph scales
        // its coordinates or its canvas. A point 7 px from the centre in the small glyph must lie
        // 20 px out in the large one.
        const Vector2 pa = a[i].matrix.map(a[i].points[k]) * (20.0 / 7.0);
        const Vector2 pb = b[i].matrix.map(b[i].points[k]);
        EXPECT_NEAR(pa.x, pb.x, 1e-3);
        EXPECT_NEAR(pa.y, pb.y, 1e-3);
      }
    }
  }
}

// A see-through colour has to fade the glyph as one piece. Were each part drawn at 0x80, about
// 0.502, two overlapping parts would add up to about 0.752 and the overlap would show. So the
// parts are opaque and the layer alone carries the alpha.
TEST(SkillGlyphs, TheColoursAlphaIsTheWholeGlyphsAndNoneDrawsNothing) {
  struct Case {
    const char* what;
    std::uint32_t argb;
    I icon;
    bool layer;
  };
  const std::vector<Case> cases = {
      {"opaque, no holes: drawn straight", 0xFFFFF6E0, I::bow, false},
      {"see-through: one layer at the colour's alpha", 0x80FFF6E0, I::bow, true},
      {"opaque with holes: a layer to cut them in", 0xFFFFF6E0, I::eye, true},
  };
  for (const Case& c : cases) {
    RecordingCanvas canvas;
    paintSkillGlyph(canvas, {20, 20}, c.icon, c.argb, 10);
    int layers = 0;
    for (const auto& command : canvas.commands()) {
      if (command.op == RecordingCanvas::Op::saveLayer) {
        ++layers;
        // The top byte of the colour is its alpha: 0x80 gives 128 / 255, about 0.502, and 0xFF
        // gives 1, so the layer opened only for holes fades nothing.
        EXPECT_NEAR(command.paint.color.a, ((c.argb >> 24) & 0xFF) / 255.0, 1e-6) << c.what;
      }
      if (command.isDraw()) {
        EXPECT_FLOAT_EQ(command.paint.color.a, 1.0f) << c.what << ": parts are opaque";
      }
    }
    EXPECT_EQ(layers, c.layer ? 1 : 0) << c.what;
  }
  RecordingCanvas none;
  // The colour bits are white and only the alpha is zero. The skull is a glyph with holes, so this
  // also shows that no hole is cut when there is nothing to draw.
  paintSkillGlyph(none, {20, 20}, I::skull, 0x00FFFFFF, 10);
  EXPECT_TRUE(none.draws().empty());
}

// Uses real pixels, since recorded commands cannot show what a hole lets through. The red ground
// must survive inside the holes: a hole cut straight into the image instead of into a layer would
// take the red away too, and the pixel would no longer compare equal.
TEST(SkillGlyphs, TheEyeTheGhostsEyesTheSkullsSocketsAndTheCrescentAreSeeThrough) {
  // Glyph units from -1 to 1 span 160 px at this scale, which fits the 200 px image around its
  // centre at 100.
  constexpr double kScale = 80;
  struct Probe {
    I icon;
    Vector2 at;  // glyph units
    bool glyph;  // the glyph's white, else the red under it
  };
  const std::vector<Probe> probes = {
      {I::eye, {0.25, 0}, false},        {I::eye, {0, 0}, true},       {I::eye, {0.6, 0}, true},
      {I::summon, {-0.24, -0.2}, false}, {I::summon, {0, 0.2}, true},  {I::skull, {-0.28, -0.14}, false},
      {I::skull, {0, 0.7}, false},       {I::skull, {0, -0.62}, true}, {I::moon, {0.4, -0.2}, false},
      {I::moon, {-0.7, 0.1}, true},
  };
  for (const Probe& probe : probes) {
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(255, 0, 0));
    {
      // The painter lives in a scope of its own so that it has finished with the image before the
      // pixel is read.
      QPainter painter(&image);
      engine::QPainterCanvas canvas(painter);
      paintSkillGlyph(canvas, {100, 100}, probe.icon, 0xFFFFFFFF, kScale);
    }
    // The eye's probe at 0.25, 0 reads pixel 120, 100. The cast drops the fraction: the skull's
    // -0.28, -0.14 comes to 77.6, 88.8 and reads pixel 77, 88.
    const QColor seen =
        image.pixelColor(static_cast<int>(100 + probe.at.x * kScale), static_cast<int>(100 + probe.at.y * kScale));
    if (probe.glyph) {
      // The match is exact, so a probe must stay clear of the antialiased rim, where white and red
      // mix. Keep that in mind when moving one.
      EXPECT_EQ(seen, QColor(255, 255, 255))
          << static_cast<int>(probe.icon) << " at " << probe.at.x << "," << probe.at.y;
    } else {
      EXPECT_EQ(seen, QColor(255, 0, 0)) << static_cast<int>(probe.icon) << " at " << probe.at.x << "," << probe.at.y;
    }
  }
}

// An empty maxRank means a node without a limit. The painter is handed a pointer to the node, so
// the tests keep the result in a named local that outlives the painter.
sim::SkillNode nodeOf(sim::SkillNodeKind kind, std::optional<std::int64_t> maxRank) {
  sim::SkillNode n;
  n.id = "n";
  n.title = "Ember Wake";
  n.kind = kind;
  n.icon = I::fire;
  n.maxRank = maxRank;
  return n;
}

TEST(SkillNodePainting, TheShapesOfTheFourKinds) {
  const Vector2 c(32, 32);
  const auto hexagon = NodeVisual::shapeOf(sim::SkillNodeKind::core, c, 21);
  ASSERT_EQ(hexagon.size(), 6U);
  EXPECT_NEAR(hexagon[0].x, 32, 1e-4);
  // y grows downwards, so the top vertex is at 32 - 21 = 11.
  EXPECT_NEAR(hexagon[0].y, 11, 1e-4) << "a vertex points straight up";
  const auto diamond = NodeVisual::shapeOf(sim::SkillNodeKind::notable, c, 19);
  ASSERT_EQ(diamond.size(), 4U);
  // The second corner is the right-hand one, at 32 + 19, so the order of the points is part of
  // what is checked.
  EXPECT_NEAR(diamond[1].x, 51, 1e-4);
  const auto star = NodeVisual::shapeOf(sim::SkillNodeKind::keystone, c, 25);
  ASSERT_EQ(star.size(), 16U);
  EXPECT_NEAR(std::hypot(star[0].x - 32, star[0].y - 32), 25, 1e-4);
  // The sixteen points alternate between tips on the full radius and notches at 0.82 of it: 25 and
  // then 20.5 px from the centre.
  EXPECT_NEAR(std::hypot(star[1].x - 32, star[1].y - 32), 0.82 * 25, 1e-4);
  for (const Vector2 p : NodeVisual::shapeOf(sim::SkillNodeKind::minor, c, 15)) {
    EXPECT_NEAR(std::hypot(p.x - 32, p.y - 32), 15, 1e-4);
  }
}

TEST(SkillNodePainting, GlowEdgeAndGlyphFollowTheState) {
  const sim::SkillNode node = nodeOf(sim::SkillNodeKind::notable, 5);
  constexpr std::uint32_t kBranch = 0xFF3C8CD0;
  // t = 1/8 is the pulse's height, 3/8 its trough.
  struct Case {
    NodeState state;
    double t;
    double glow;
    std::uint32_t edge;
  };
  // An open node swings between 0.22 and 0.52 and its edge brightens with it; a growing one moves
  // only between 0.42 and 0.52 under a constant edge. A waiting node is sampled at both moments to
  // show that it does not pulse, and its edge keeps the branch's colour at alpha 0xBF, giving
  // 0xBF3C8CD0.
  const std::vector<Case> cases = {
      {NodeState::open, 0.125, 0.52, lightenArgb(kBranch, 0.5)},
      {NodeState::open, 0.375, 0.22, kBranch},
      {NodeState::growing, 0.375, 0.42, lightenArgb(kBranch, 0.4)},
      {NodeState::growing, 0.125, 0.52, lightenArgb(kBranch, 0.4)},
      {NodeState::learned, 0.125, 0.42, lightenArgb(kBranch, 0.4)},
      {NodeState::complete, 0.125, 0.55, lightenArgb(kBranch, 0.6)},
      {NodeState::waiting, 0.125, 0, (kBranch & 0xFFFFFFu) | 0xBF000000u},
      {NodeState::waiting, 0.375, 0, (kBranch & 0xFFFFFFu) | 0xBF000000u},
      {NodeState::locked, 0.125, 0, 0xFF55443A},
      {NodeState::forsaken, 0.125, 0, 0xFF30271F},
  };
  for (const Case& c : cases) {
    const NodePainter painter({.node = &node, .color = kBranch, .state = c.state, .t = c.t});
    EXPECT_NEAR(painter.glowAlpha(), c.glow, 1e-4) << static_cast<int>(c.state) << " t " << c.t;
    EXPECT_EQ(painter.edgeColor(), c.edge) << static_cast<int>(c.state) << " t " << c.t;
    RecordingCanvas canvas;
    painter.paint(canvas, {0, 0});
    bool glowDrawn = false;
    for (const auto& d : canvas.draws()) {
      // The glow is recognised by its size and colour: a circle more than 9 px beyond the notable
      // node's radius of 19, in the branch's colour. The alpha is masked off because the glow is
      // faded.
      glowDrawn |= d.op == RecordingCanvas::Op::drawCircle && d.radius > 19 + 9 &&
                   (d.paint.color.toArgb32() & 0xFFFFFFu) == (kBranch & 0xFFFFFFu);
    }
    // A glow of zero must leave out the circles altogether, not draw them at alpha zero.
    EXPECT_EQ(glowDrawn, c.glow > 0) << static_cast<int>(c.state);
  }
  EXPECT_EQ(NodePainter({.node = &node, .color = kBranch, .state = NodeState::learned}).glyphColor(), 0xFFFFF6E0U);
  EXPECT_EQ(NodePainter({.node = &node, .color = kBranch, .state = NodeState::locked}).glyphColor(), 0xFF77665AU);
}

TEST(SkillNodePainting, RingsSlashAndFlash) {
  constexpr std::uint32_t kBranch = 0xFFC0504D;
  // Only stroked circles count, which keeps filled discs out. The colour is compared whole with
  // the lower 24 bits, so the caller must pass it without alpha; linesOf below masks its argument
  // itself.
  const auto circlesOf = [](const RecordingCanvas& canvas, std::uint32_t rgb) {
    std::vector<RecordingCanvas::Command> out;
    for (const auto& d : canvas.draws()) {
      if (d.op == RecordingCanvas::Op::drawCircle && d.paint.style == engine::PaintingStyle::stroke &&
          (d.paint.color.toArgb32() & 0xFFFFFFu) == rgb)
        out.push_back(d);
    }
    return out;
  };
  // Lines of that colour, whatever their alpha (the rings are faded).
  const auto linesOf = [](const RecordingCanvas& canvas, std::uint32_t argb) {
    int n = 0;
    for (const auto& d : canvas.draws()) {
      n += d.op == RecordingCanvas::Op::drawLine && (d.paint.color.toArgb32() & 0xFFFFFFu) == (argb & 0xFFFFFFu);
    }
    return n;
  };
  const sim::SkillNode unlimited = nodeOf(sim::SkillNodeKind::minor, std::nullopt);
  {
    RecordingCanvas canvas;
    NodePainter({.node = &unlimited, .color = kBranch, .state = NodeState::learned}).paint(canvas, {0, 0});
    // The ring is a broken one, eight arcs of six straight lines each, hence 48. The node's edge
    // may share the colour, but only drawLine commands are counted.
    EXPECT_EQ(linesOf(canvas, lightenArgb(kBranch, 0.4)), 8 * 6) << "the turning ring";
    EXPECT_EQ(linesOf(canvas, 0xFF6A3B34), 0);
  }
  {
    RecordingCanvas canvas;
    NodePainter({.node = &unlimited, .color = kBranch, .state = NodeState::forsaken}).paint(canvas, {0, 0});
    // This is the edge colour of a forsaken node, the one a ring would take if it followed the
    // edge as the learned node's does.
    EXPECT_EQ(linesOf(canvas, 0xFF30271F), 0) << "no ring on a path not taken";
    EXPECT_EQ(linesOf(canvas, 0xFF6A3B34), 1) << "but the slash";
  }
  {
    RecordingCanvas canvas;
    NodePainter({.node = &unlimited, .color = kBranch, .state = NodeState::open, .selected = true})
        .paint(canvas, {0, 0});
    // Lines are counted by colour, so whatever else the open node draws in other colours does not
    // disturb the sixty.
    EXPECT_EQ(linesOf(canvas, 0xFFFFE7B0), 10 * 6) << "ten arcs around the chosen node";
  }
  // Stripped of its alpha because circlesOf compares against the bare 24 bits.
  const std::uint32_t flashRgb = lightenArgb(kBranch, 0.6) & 0xFFFFFFu;
  {
    RecordingCanvas canvas;
    NodePainter({.node = &unlimited, .color = kBranch, .state = NodeState::learned, .f = 1}).paint(canvas, {0, 0});
    EXPECT_TRUE(circlesOf(canvas, flashRgb).empty()) << "no flash at 1";
  }
  {
    RecordingCanvas canvas;
    // f runs from 0, where the flash is at its strongest, to 1, where it is over. At the start the
    // ring stands 4 px outside the minor node's radius of 15, fully opaque.
    NodePainter({.node = &unlimited, .color = kBranch, .state = NodeState::learned, .f = 0}).paint(canvas, {0, 0});
    const auto ring = circlesOf(canvas, flashRgb);
    ASSERT_EQ(ring.size(), 1U);
    EXPECT_NEAR(ring[0].radius, 15 + 4, 1e-4);
    EXPECT_NEAR(ring[0].paint.strokeWidth, 3.5, 1e-4);
    EXPECT_NEAR(ring[0].paint.color.a, 1, 1e-6);
  }
  EXPECT_NEAR(easeOutCubic(0), 0, 1e-4);
  EXPECT_NEAR(easeOutCubic(1), 1, 1e-4);
  double last = 0;
  for (int i = 1; i <= 20; ++i) {
    const double e = easeOutCubic(i / 20.0);
    EXPECT_GT(e, last);
    // On the last step the bound is exactly 1, with no tolerance, so the curve may not end even a
    // rounding error short.
    EXPECT_GE(e, i / 20.0) << "it eases out: ahead of the straight line";
    last = e;
  }
}

TEST(SkillNodePainting, ThePillAndTheTitleStandBelowOrBesideTheNode) {
  const sim::SkillNode once = nodeOf(sim::SkillNodeKind::keystone, 1);
  const sim::SkillNode unlimited = nodeOf(sim::SkillNodeKind::core, std::nullopt);
  const sim::SkillNode five = nodeOf(sim::SkillNodeKind::notable, 5);
  const sim::SkillNode minor = nodeOf(sim::SkillNodeKind::minor, 3);
  const NodePainter keystone({.node = &once, .color = 0xFF3C8CD0, .state = NodeState::open});
  // A node that can be taken just once has no count worth showing, so the title moves up to where
  // the pill would be.
  EXPECT_FALSE(keystone.hasPill());
  EXPECT_NEAR(keystone.titleTopLeft(40, 14).y, 32 + 25 + 4, 1e-4) << "4 px under a circle of its radius";
  // Positions are in the node's own box, whose centre is 32, 32. A title 40 px wide is centred by
  // starting at 32 - 20 = 12.
  EXPECT_NEAR(keystone.titleTopLeft(40, 14).x, 32 - 20, 1e-4);

  const NodePainter three({.node = &unlimited, .color = 0xFF3C8CD0, .state = NodeState::learned, .points = 3});
  EXPECT_TRUE(three.hasPill());
  // Without a limit the pill shows the bare count; with one it shows points and limit, as the 2/5
  // below.
  EXPECT_EQ(three.pillText(), "3");
  // The argument is the width of the text, and the pill is wider: 30 px for 20. Its middle lies at
  // 32 + 21 + 10 = 63, so with a height of 13 it reaches from 56.5 to 69.5.
  const engine::Rect pill = three.pillRect(20);
  EXPECT_NEAR(pill.width(), 30, 1e-4);
  EXPECT_NEAR(pill.height(), 13, 1e-4);
  EXPECT_NEAR((pill.top + pill.bottom) / 2, 32 + 21 + 10, 1e-4) << "10 px under a circle of its radius";
  EXPECT_EQ(NodePainter({.node = &five, .color = 0xFF3C8CD0, .state = NodeState::open, .points = 2}).pillText(), "2/5");
  EXPECT_EQ(NodePainter({.node = &five, .state = NodeState::forsaken}).pillTextColor(), 0xFF4D4136U);

  // A core node beside another puts its title on its left, else its right;
  // the root's stands under it, below the pill.
  const NodePainter right({.node = &unlimited, .state = NodeState::open});
  EXPECT_NEAR(right.titleTopLeft(50, 14).x, 32 + 21 + 5, 1e-4);
  EXPECT_NEAR(right.titleTopLeft(50, 14).y, 32 - 7, 1e-4);
  const NodePainter left({.node = &unlimited, .state = NodeState::open, .crowdedOnRight = true});
  // Here the right end of the title is fixed, at 6, so the start depends on the width: 6 - 50 =
  // -44. A negative x is expected, as the title lies outside the node's box.
  EXPECT_NEAR(left.titleTopLeft(50, 14).x + 50, 32 - 21 - 5, 1e-4);
  const NodePainter root({.node = &unlimited, .state = NodeState::open, .isRoot = true});
  // The title starts at 72, just clear of a core node's pill, which ends at 69.5.
  EXPECT_NEAR(root.titleTopLeft(50, 14).y, 21 + 36 + 15, 1e-4);
  EXPECT_FALSE(NodePainter({.node = &minor}).hasTitle());
  EXPECT_FALSE(NodePainter({.node = &five}).hasTitle());
}

TEST(SkillNodePainting, ABlurredDiscFadesOutwardsFromItsEdge) {
  RecordingCanvas canvas;
  // A disc of radius 30 blurred with a sigma of 9 at alpha 0.5. The blur is built from a stack of
  // see-through discs, so the test adds up the stack instead of looking for a single draw.
  paintBlurredDisc(canvas, {50, 50}, 30, 9, 0xFF3C8CD0, 0.5);
  const auto draws = canvas.draws();
  ASSERT_GT(draws.size(), 4U);
  // Composed outside in, the alpha at a radius is 1 - the product of what
  // each disc over it leaves through.
  const auto alphaAt = [&](double d) {
    double through = 1;
    for (const auto& c : draws) {
      if (c.radius >= d) through *= 1 - c.paint.color.a;
    }
    return 1 - through;
  };
  EXPECT_NEAR(alphaAt(30), 0.25, 0.05) << "half the alpha on the edge";
  EXPECT_NEAR(alphaAt(5), 0.5, 0.02) << "the full alpha well inside";
  EXPECT_LT(alphaAt(50), 0.02) << "nearly nothing two sigmas out";
  // alphaAt can never rise with distance, so the strict comparison asks for at least one visible
  // disc that ends between these two radii.
  EXPECT_GT(alphaAt(25), alphaAt(35));
}

}  // namespace
}  // namespace quill::client
