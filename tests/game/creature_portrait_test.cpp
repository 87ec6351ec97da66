// Creatures shown from their own art outside the world: the frames each of
// the three kinds of animation record describes, the portrait's size and its
// frame clock, and a class no creature has.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "components/game/hud/creature_portrait.h"
#include "imports/creature_catalog.h"

namespace quill::client {
namespace {

// Leaves the sheet unset, so the record describes a strip image of its own. Width and height
// differ so that a mix-up of the two shows in the expected rectangles.
sim::AnimationMetadata strip(std::optional<std::int64_t> frames, std::optional<std::string> asset = std::nullopt) {
  sim::AnimationMetadata m;
  m.width = 24;
  m.height = 20;
  m.frames = frames;
  m.asset = std::move(asset);
  return m;
}

// A row record names the shared sheet and gives no width. Frame 0 starts at column 3, x 48, and
// frame 1 at column 4, x 64.
sim::AnimationMetadata row(std::int64_t frames, std::int64_t height) {
  sim::AnimationMetadata m;
  m.height = height;
  m.sheet = "dungeon";
  m.bodyRow = 10;
  m.startCol = 3;
  m.frames = frames;
  return m;
}

TEST(CreaturePortrait, EachKindOfRecordCutsItsFrames) {
  // 100 frames are asked for and 64 come back, the strip's upper limit. Frame 2 starts at 2 * 24 =
  // 48, and with no asset set the image path is built from the class name.
  const auto many = creaturePortraitFrames(strip(100), "moss_rat");
  ASSERT_TRUE(many.has_value());
  EXPECT_EQ(many->frames.size(), 64u);
  EXPECT_EQ(many->image, "animations/moss_rat_animation.png");
  EXPECT_EQ(many->frames[2], engine::Rect::fromLTWH(48, 0, 24, 20));
  // A count of 0 still gives one frame, as does an absent count below. A given asset takes the
  // place of the path made from the name.
  EXPECT_EQ(creaturePortraitFrames(strip(0, "beasts/wolf.png"), "wolf")->frames.size(), 1u);
  EXPECT_EQ(creaturePortraitFrames(strip(0, "beasts/wolf.png"), "wolf")->image, "beasts/wolf.png");
  EXPECT_EQ(creaturePortraitFrames(strip(std::nullopt), "x")->frames.size(), 1u);

  EXPECT_EQ(creaturePortraitFrames(row(40, 16), "x")->frames.size(), 32u);
  struct Case {
    std::int64_t height;
    double top;
  };
  // The foot stays at the bottom of row 10, y 176, and the top moves up with the height: 176 - 16
  // = 160 and 176 - 32 = 144. A height of 200 gives 32, not -24, so at most 144 px are used.
  for (const Case& c : {Case{16, 160}, Case{32, 144}, Case{200, 32}}) {
    const auto f = creaturePortraitFrames(row(2, c.height), "x");
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->image, kDungeonTilesetImage);
    EXPECT_EQ(f->frames[0].top, c.top) << "height " << c.height;
    EXPECT_EQ(f->frames[1].left, 64) << "a tile column a frame";
  }

  // The foot tile is the block's bottom right one: left is (10 - 2 + 1) * 16 = 144 and top is (20
  // - 3 + 1) * 16 = 288.
  sim::AnimationMetadata block;
  block.sheet = "dungeon";
  block.footCol = 10;
  block.footRow = 20;
  block.tileCols = 2;
  block.tileRows = 3;
  block.frames = 1;
  const auto b = creaturePortraitFrames(block, "x");
  ASSERT_TRUE(b.has_value());
  ASSERT_EQ(b->frames.size(), 1u);
  EXPECT_EQ(b->frames[0], engine::Rect::fromLTWH(144, 288, 32, 48));

  sim::AnimationMetadata none = strip(1);
  none.width = 0;
  EXPECT_FALSE(creaturePortraitFrames(none, "x").has_value()) << "a frame of no size is none";
}

TEST(CreaturePortrait, APortraitsSizeAndClockFollowItsCreature) {
  // 2.75 * 1.5 * 16 px = 66.
  EXPECT_DOUBLE_EQ(CreaturePortraits::side(2.75, 1.5), 66);
  EXPECT_EQ(CreaturePortraits::frameAt(0, 5), 0);
  // A frame lasts 0.12 s: 0.25 / 0.12 is 2.08, so frame 2, and 0.59 / 0.12 is 4.9, so frame 4.
  EXPECT_EQ(CreaturePortraits::frameAt(0.25, 5), 2);
  EXPECT_EQ(CreaturePortraits::frameAt(0.59, 5), 4);
  EXPECT_EQ(CreaturePortraits::frameAt(0.6, 5), 0) << "five frames repeat every 600 ms";
  EXPECT_EQ(CreaturePortraits::frameAt(3, 1), 0);
}

TEST(CreaturePortrait, AClassNoCreatureHasHasNoFramesAndIsNotLookedUpAgain) {
  const auto& first = CreaturePortraits::forClassName("no_such_creature");
  EXPECT_FALSE(first.has_value());
  // Comparing addresses proves that the second call returns the stored entry and not an equal new
  // one.
  EXPECT_EQ(&CreaturePortraits::forClassName("no_such_creature"), &first) << "the empty answer is kept";
  EXPECT_DOUBLE_EQ(CreaturePortraits::spriteScaleForClassName("no_such_creature"), 1);
}

TEST(CreaturePortrait, AnAnimatedPortraitLoopsItsFramesAndShrinksToItsBox) {
  sim::CreatureImport::load();
  const sim::CreatureData* rat = sim::CreatureImport::creatureForClassName("moss_rat");
  ASSERT_NE(rat, nullptr);
  CreaturePortraitAnimation preview = CreaturePortraitAnimation::ofClassName("moss_rat", 2.75);
  EXPECT_DOUBLE_EQ(preview.side(), 2.75 * std::clamp(rat->spriteScale, 0.25, 4.0) * 16);
  const int frames = preview.frameCount();
  ASSERT_GE(frames, 1);
  EXPECT_DOUBLE_EQ(preview.period(), frames * 0.12);
  EXPECT_EQ(preview.frame(), 0);
  // 0.13 s is just past the first 0.12 s step. A single frame has nowhere to go and stays 0.
  preview.advance(0.13);
  EXPECT_EQ(preview.frame(), frames > 1 ? 1 : 0);
  preview.advance(preview.period());
  EXPECT_EQ(preview.frame(), frames > 1 ? 1 : 0) << "a whole loop later it shows the same frame";
  // Shrunk to a small box and centred; never grown past its own square.
  EXPECT_EQ(preview.fitted(engine::Rect::fromLTWH(10, 20, 30, 40)), engine::Rect::fromLTWH(10, 25, 30, 30));
  // The scale is clamped to 4, so the side is at most 2.75 * 4 * 16 = 176 and the 500 px box is
  // always the larger.
  const double side = preview.side();
  EXPECT_EQ(preview.fitted(engine::Rect::fromLTWH(0, 0, 500, 500)),
            engine::Rect::fromLTWH((500 - side) / 2, (500 - side) / 2, side, side));

  // With no creature the scale falls back to 1, so the side is 3 * 16 = 48.
  const CreaturePortraitAnimation none = CreaturePortraitAnimation::ofClassName("no_such_creature", 3);
  EXPECT_EQ(none.frameCount(), 0);
  EXPECT_DOUBLE_EQ(none.side(), 48) << "an empty square of its normal size";
}

}  // namespace
}  // namespace quill::client
