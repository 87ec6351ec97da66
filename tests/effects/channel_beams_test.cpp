// The channels' beams between the hero and another body, stepped over real
// creatures: they stand while the channel holds and go the frame it does not.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include "components/game/creatures/creature_manager.h"
#include "components/game/effects/channel_beams.h"
#include "engine/rendering/recording_canvas.h"

namespace quill::client {
namespace {

using engine::RecordingCanvas;
using engine::Vector2;

// The position is the body's corner, and its centre lies 8 px further on each axis: a body at (96,
// 32) has its centre at (104, 40). The 20 hit points keep it standing until a test takes them
// away.
std::shared_ptr<Creature> body(std::int64_t id, double x, double y, CreatureKind kind = CreatureKind::monster) {
  return std::make_shared<Creature>(
      CreatureSnapshot{.netId = id, .kind = kind, .x = x, .y = y, .hp = 20, .maxHp = 20, .alive = true});
}

// Keeps the circles in the order they were drawn, which lets a test find the caps by index after
// the motes.
std::vector<RecordingCanvas::Command> circles(const RecordingCanvas& canvas) {
  std::vector<RecordingCanvas::Command> out;
  for (const auto& c : canvas.draws()) {
    if (c.op == RecordingCanvas::Op::drawCircle) out.push_back(c);
  }
  return out;
}

TEST(ChannelBeams, TheDrainRunsFromTheVictimIntoTheHeroAndGoesTheFrameItsChannelEnds) {
  const auto hero = body(1, 32, 32, CreatureKind::hero);
  const auto rat = body(2, 96, 32);
  bool holds = true;
  // The channel is a predicate that captures holds by reference, so the test ends the channel by
  // changing the flag, without telling the beam.
  LifeDrainEffect drain(CreatureHandle(hero), CreatureHandle(rat), [&] { return holds; });
  EXPECT_EQ(drain.startPoint(), Vector2(104, 40)) << "the victim's centre";
  EXPECT_EQ(drain.endPoint(), Vector2(40, 40)) << "the hero's centre";
  EXPECT_EQ(drain.palette().moteCore, 0xEEFF6A7Au);
  EXPECT_EQ(drain.priority(), 47);

  drain.update(0.25);
  RecordingCanvas canvas;
  drain.render(canvas);
  // The bow: the control point rises 10 px over the midpoint and sways.
  const Vector2 c = drain.controlPoint();
  EXPECT_NEAR(c.y, 30, 1e-6);
  // The midpoint of the two centres is (72, 40), and the bow lifts it 10 px to y = 30. The sway is
  // a sine of three times the elapsed time: after 0.25 s it is 6 * sin(0.75), about 4.09 px to the
  // right.
  EXPECT_NEAR(c.x, 72 + 6 * std::sin(0.75), 1e-4);
  bool beam = false;
  for (const auto& d : canvas.draws()) {
    // Accepts either a line command or one with more than two points, so the check does not depend
    // on how the curve is cut up for drawing.
    if (d.op == RecordingCanvas::Op::drawLine || d.points.size() > 2) beam = true;
  }
  EXPECT_TRUE(beam) << "the curve is stroked";
  // Ten motes of three discs each, then the two caps at the ends.
  const auto discs = circles(canvas);
  ASSERT_EQ(discs.size(), 32u);
  EXPECT_EQ(discs[30].points[0], drain.startPoint());
  EXPECT_EQ(discs[31].points[0], drain.endPoint());
  // The caps pulse at six radians a second: 0.25 s gives sin(1.5), and so a radius of about 6.2.
  EXPECT_NEAR(discs[30].radius, 5 + 1.2 * std::sin(1.5), 1e-6);

  // The bodies move: the beam follows both.
  rat->snapTo(Vector2(112, 48));
  // No update runs between the move and this check, so the end points must be read from the bodies
  // when asked for and not kept from the last step.
  EXPECT_EQ(drain.startPoint(), Vector2(120, 56));

  // Render has to ask the channel itself. It runs here before the update that ends the beam, and a
  // frame drawn in between must already be empty.
  holds = false;
  RecordingCanvas after;
  drain.render(after);
  EXPECT_TRUE(after.draws().empty()) << "nothing drawn once the channel is over";
  drain.update(1.0 / 60);
  EXPECT_TRUE(drain.ended());
}

TEST(ChannelBeams, EitherBodyFallingOrLeavingEndsTheBeam) {
  struct Case {
    const char* name;
    bool dropHero;
    bool killVictim;
  };
  // With both flags false the victim leaves, which is the last branch below. The channel's
  // predicate stays true in all three cases, so only the bodies can end the beam.
  for (const Case& k : {Case{"victim falls", false, true}, Case{"victim leaves", false, false},
                        Case{"hero leaves", true, false}}) {
    auto hero = body(1, 32, 32, CreatureKind::hero);
    auto rat = body(2, 64, 32);
    LifeDrainEffect drain(CreatureHandle(hero), CreatureHandle(rat), [] { return true; });
    drain.update(0.1);
    ASSERT_FALSE(drain.ended()) << k.name;
    if (k.killVictim) {
      // Zero hit points are enough to end the drain, without beginDeath being called.
      rat->setVitals(0, 20);
    } else if (k.dropHero) {
      hero.reset();
    } else {
      rat.reset();
    }
    drain.update(0.1);
    EXPECT_TRUE(drain.ended()) << k.name;
  }
}

TEST(ChannelBeams, ConsumeSoulIsPurpleAndTheReviveFlowsOutOfTheHeroIntoTheFallen) {
  const auto hero = body(1, 32, 32, CreatureKind::hero);
  const auto rat = body(2, 64, 32);
  // The fourth argument turns the drain into consume soul, which changes its palette.
  LifeDrainEffect soul(CreatureHandle(hero), CreatureHandle(rat), [] { return true; }, true);
  EXPECT_TRUE(soul.consumeSoul());
  EXPECT_EQ(soul.palette().beam, 0x556A1B9Au);
  EXPECT_EQ(soul.palette().moteCore, 0xEECE93D8u);

  const auto friendBody = body(3, 32, 96, CreatureKind::remotePlayer);
  // The fallen has no hit points from the start. The same state ends a drain whose victim falls,
  // so the revive must not apply that rule to its target.
  friendBody->setVitals(0, 20);
  bool channelling = true;
  ReviveChannelEffect revive(CreatureHandle(hero), CreatureHandle(friendBody), [&] { return channelling; });
  // The ends are the other way round from a drain, which starts at the victim and ends at the
  // hero.
  EXPECT_EQ(revive.startPoint(), Vector2(40, 40)) << "from the hero";
  EXPECT_EQ(revive.endPoint(), Vector2(40, 104)) << "into the fallen, who lies dead";
  EXPECT_EQ(revive.palette().moteCore, 0xEE6AB8FFu);
  revive.update(0.5);
  EXPECT_FALSE(revive.ended()) << "a dead body is what a revive channels into";
  channelling = false;
  revive.update(0.016);
  EXPECT_TRUE(revive.ended());
}

// The lighting that carries a drain's look lives above the effects; the beam
// reaches it through the hand-off its maker gives it, once, as it is mounted.
TEST(ChannelBeams, ADrainHandsItsLookToTheGlowItMakesOnMountAndStopsItWhenRemoved) {
  for (const bool consumeSoul : {false, true}) {
    SCOPED_TRACE(consumeSoul ? "consume soul" : "life drain");
    auto hero = body(1, 32, 32, CreatureKind::hero);
    auto rat = body(2, 96, 32);
    bool holds = true;
    bool carries = true;
    int made = 0;
    int stopped = 0;
    // Optional, so that a look never asked for differs from one asked for with false.
    std::optional<bool> soulAsked;
    std::function<bool()> alive;
    ChannelGlowHandOff::Point source;
    ChannelGlowHandOff::Point sink;
    // Stands in for the lighting: attach keeps the callbacks it is given and returns the two that
    // the beam will call. Its lambdas refer to the locals above, which outlive the drain because
    // it is declared after them.
    ChannelGlowHandOff handOff{.attach = [&](std::function<bool()> a, ChannelGlowHandOff::Point from,
                                             ChannelGlowHandOff::Point to, bool soul) {
      ++made;
      alive = std::move(a);
      source = std::move(from);
      sink = std::move(to);
      soulAsked = soul;
      return ChannelGlow{.carriesLook = [&] { return carries; }, .stop = [&] { ++stopped; }};
    }};
    const auto drain = std::make_shared<LifeDrainEffect>(
        CreatureHandle(hero), CreatureHandle(rat), [&] { return holds; }, consumeSoul, EffectRandom(7),
        std::move(handOff));
    EXPECT_EQ(made, 0) << "nothing before the beam is mounted";
    // The glow is requested here and not in the constructor, so a beam that is never mounted makes
    // none.
    drain->onMount();
    ASSERT_EQ(made, 1);
    EXPECT_EQ(soulAsked, consumeSoul) << "the glow's palette follows the channel";
    ASSERT_TRUE(alive && source && sink);
    EXPECT_TRUE(alive());
    EXPECT_EQ(source(), std::optional<Vector2>(Vector2(104, 40))) << "from the victim's centre";
    EXPECT_EQ(sink(), std::optional<Vector2>(Vector2(40, 40))) << "into the hero's";

    drain->update(0.1);
    RecordingCanvas handedOff;
    drain->render(handedOff);
    EXPECT_TRUE(handedOff.draws().empty()) << "the glow carries the look";
    // No update runs between the two renders, so the beam must ask carriesLook each time it draws
    // to take its look back at once.
    carries = false;
    RecordingCanvas own;
    drain->render(own);
    EXPECT_FALSE(own.draws().empty()) << "without the glow the beam is drawn";

    holds = false;
    EXPECT_FALSE(alive()) << "the glow lives as long as the channel";
    rat.reset();
    // The callback must give an empty value and not the last known point, since the glow can
    // outlive the victim by a moment.
    EXPECT_EQ(source(), std::nullopt) << "no source once the victim has left";
    drain->onRemove();
    // The second call checks that removal can be repeated: the glow's stop must still have run
    // only once.
    drain->onRemove();
    EXPECT_EQ(stopped, 1) << "stopped once, when the beam goes";
  }
}

TEST(ChannelBeams, MotesCrossAtTheirOwnSpeedAndWrapWhateverTheFrameRate) {
  // The inverse of the speed is the time for one crossing: seed 1 moves 0.9 of the beam a second
  // and takes about 1.11 s, seed 0 moves 0.55 and takes about 1.82 s.
  EXPECT_NEAR(1 / ChannelBeamEffect::moteSpeed(1), 1.111, 1e-3);
  EXPECT_NEAR(1 / ChannelBeamEffect::moteSpeed(0), 1.818, 1e-3);
  const auto hero = body(1, 32, 32, CreatureKind::hero);
  const auto rat = body(2, 64, 32);
  for (const double fps : {30.0, 144.0}) {
    // The fixed seed gives both frame rates the same motes. Each run then covers the same half
    // second, in 15 steps at 30 fps or 72 at 144 fps.
    LifeDrainEffect drain(CreatureHandle(hero), CreatureHandle(rat), [] { return true; }, false,
                          EffectRandom(42));
    const auto before = drain.motes();
    const int frames = static_cast<int>(fps * 0.5);
    for (int i = 0; i < frames; ++i) drain.update(1 / fps);
    for (std::size_t i = 0; i < before.size(); ++i) {
      // A mote at 0.2 with seed 0 moves 0.275 in the half second and ends at 0.475. One at 0.8
      // with seed 1 would reach 1.25 and wraps, after which its new seed changes its speed, so
      // only its range is checked.
      const double expected = std::fmod(before[i].progress + ChannelBeamEffect::moteSpeed(before[i].seed) * 0.5, 1.0);
      // A mote that wrapped took a new seed for its next crossing only.
      if (before[i].progress + ChannelBeamEffect::moteSpeed(before[i].seed) * 0.5 < 1) {
        EXPECT_NEAR(drain.motes()[i].progress, expected, 1e-9) << fps;
      }
      EXPECT_GE(drain.motes()[i].progress, 0);
      EXPECT_LT(drain.motes()[i].progress, 1);
    }
  }
  // A stalled frame or one that is not a number moves nothing and keeps the beam.
  LifeDrainEffect drain(CreatureHandle(hero), CreatureHandle(rat), [] { return true; });
  const auto before = drain.motes();
  drain.update(std::nan(""));
  drain.update(-1);
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_DOUBLE_EQ(drain.motes()[i].progress, before[i].progress);
  // One very long frame still leaves every mote on the beam.
  drain.update(7.3);
  for (const auto& m : drain.motes()) {
    EXPECT_GE(m.progress, 0);
    EXPECT_LT(m.progress, 1);
  }
}

}  // namespace
}  // namespace quill::client
