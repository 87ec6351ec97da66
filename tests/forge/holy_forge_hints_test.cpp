// What the crucible says an unfinished offering could become, on the pack's
// catalog: the hinted rites, their lines of need and have, the problems in
// their way and the rows that do not belong to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "imports/item_balance.h"
#include "quests/content_world.h"
#include "sim/forge/elemental_runes.h"
#include "sim/forge/holy_forge_crucible.h"
#include "sim/forge/holy_forge_hints.h"

namespace quill::sim {
namespace {

// Feeds hand-built offerings to HolyForgeHints::forOffering and checks the rites it proposes, with
// their requirement lines, problems, strays and order. A test describes its offering as short Row
// values, offering() turns them into ForgeIngredients indexed by position, and recipes() and
// find() read the answer back by rite. The suite set-up has to store the unique charm before the
// soul socket test can offer it. The last test runs without the catalog fixture and checks a
// single requirement line on its own.
constexpr std::int64_t kHolyForgeHintsPaddedVest = 601;       // armour, group 1
constexpr std::int64_t kHolyForgeHintsIronShortsword = 8700;  // sword, group 2
constexpr std::int64_t kHolyForgeNoviceWand = 8715;      // wand, group 1, rolls its element
constexpr std::int64_t kHolyForgeHintsLifeBand = 9657;
constexpr std::int64_t kSoulGem = 8504;
constexpr std::int64_t kBlessedGem = 8505;
constexpr std::int64_t kSoulShard = 8536;
constexpr std::int64_t kUniqueCharm = 99502;  // stored by the suite: unique armour, group 3

using R = HolyForgeRecipeId;
using P = RiteProblem;
using M = RiteMaterial;

class HolyForgeHintsTest : public testing::ContentWorld {
 protected:
  // Hides the base's static function of the same name. gtest calls only the one it finds on this
  // fixture, so the base set-up has to be called by hand.
  static void SetUpTestSuite() {
    ContentWorld::SetUpTestSuite();
    ItemBalanceEntry charm;
    charm.id = kUniqueCharm;
    charm.kind = ItemKind::armor;
    charm.name = "Test Charmplate";
    // Must agree with the 3 passed to socketUnlockShardCost in the soul socket test.
    charm.group = 3;
    charm.unique = true;
    charm.unused = true;
    ItemBalanceData::storeProvisional(charm);
  }

  // Rows are written as positional braces, so the order of the fields matters: the sixth value of
  // {sword, 1, 0, {}, nullopt, true} is what marks a piece as crafted.
  struct Row {
    std::int64_t classId;
    std::int64_t count = 1;
    std::int64_t level = 0;
    std::vector<std::int64_t> shards = {};
    std::optional<std::string> element = std::nullopt;
    bool crafted = false;
  };

  // The index is the row's position from zero, so a stray reported as 2 means the third row of the
  // list.
  static std::vector<ForgeIngredient> offering(const std::vector<Row>& rows) {
    std::vector<ForgeIngredient> out;
    std::int64_t index = 0;
    for (const Row& r : rows) {
      ForgeIngredient i;
      i.inventoryIndex = index;
      i.itemClassId = r.classId;
      // The modulo keeps one last digit, so each id has 36 characters. Rows 0 and 10 of the
      // thirteen-row offering therefore share an id.
      i.itemInstanceId = "itm_" + std::string(31, '0') + std::to_string(index % 10);
      i.count = r.count;
      i.enhanceLevel = r.level;
      i.appliedShardClassIds = r.shards;
      i.attackElement = r.element;
      i.crafted = r.crafted;
      out.push_back(i);
      ++index;
    }
    return out;
  }

  // Keeps the order of the hints, so comparing the result also checks their ranking.
  static std::vector<R> recipes(const std::vector<RiteHint>& hints) {
    std::vector<R> out;
    for (const RiteHint& h : hints) out.push_back(h.recipe);
    return out;
  }
  // Points into the caller's vector, so the result dies when that vector is destroyed or
  // reassigned. It is null when the rite was not hinted.
  static const RiteHint* find(const std::vector<RiteHint>& hints, R recipe) {
    const auto it =
        std::find_if(hints.begin(), hints.end(), [recipe](const RiteHint& h) { return h.recipe == recipe; });
    return it == hints.end() ? nullptr : &*it;
  }
};

TEST_F(HolyForgeHintsTest, EmptyOverfullAndFinishedOfferingsGiveNoHints) {
  EXPECT_TRUE(HolyForgeHints::forOffering({}).empty());
  std::vector<Row> thirteen(13, Row{kSoulGem});
  EXPECT_TRUE(HolyForgeHints::forOffering(offering(thirteen)).empty());
  // A sword at +0 and two gems: the reforge of a group 2 item matches.
  const auto complete = offering({{kHolyForgeHintsIronShortsword}, {kSoulGem, 2}});
  // Proves that the empty answer below comes from a finished offering and not from rows that fit
  // no rite.
  ASSERT_TRUE(HolyForgeCrucible::match(complete));
  EXPECT_TRUE(HolyForgeHints::forOffering(complete).empty());
}

TEST_F(HolyForgeHintsTest, GemsAloneAskForThePieceOfEveryRiteThatTakesGems) {
  const std::vector<RiteHint> hints = HolyForgeHints::forOffering(offering({{kSoulGem, 3}}));
  ASSERT_EQ(hints.size(), 3u);
  for (const RiteHint& h : hints) {
    ASSERT_FALSE(h.requirements.empty());
    EXPECT_EQ(h.requirements.front().material, M::piece);
    EXPECT_EQ(h.requirements.front().need, 1);
    EXPECT_EQ(h.requirements.front().have, 0);
    EXPECT_TRUE(h.problems.empty());
    // The loop skips the piece line at 0. With no piece there is no group to multiply by, and an
    // amount that cannot be told yet is given as 0.
    for (std::size_t i = 1; i < h.requirements.size(); ++i) EXPECT_EQ(h.requirements[i].need, 0) << "by group";
  }
  // Tempering and reforge take the gems whole: no stray; attunement and soul
  // tempering want more than these gems, so their empty lines rank them after.
  EXPECT_EQ(recipes(hints), (std::vector<R>{R::tempering, R::reforge, R::elementalAttunement}));
  // The gems on offer are counted even while the need is still 0.
  EXPECT_EQ(hints[0].requirements[1].have, 3);
}

TEST_F(HolyForgeHintsTest, ALoneSwordIsHintedForEveryRiteItsKindAllows) {
  const std::vector<RiteHint> hints = HolyForgeHints::forOffering(offering({{kHolyForgeHintsIronShortsword, 1, 12}}));
  ASSERT_FALSE(hints.empty());
  const RiteHint* temper = find(hints, R::tempering);
  ASSERT_NE(temper, nullptr);
  // The sword already fills the place of the piece, so only the gem line is left.
  ASSERT_EQ(temper->requirements.size(), 1u);
  EXPECT_EQ(temper->requirements[0].material, M::anyGem);
  EXPECT_EQ(temper->requirements[0].need, 12 * 2) << "level times group";
  EXPECT_TRUE(temper->problems.empty());
  const RiteHint* reforge = find(hints, R::reforge);
  ASSERT_NE(reforge, nullptr);
  // The same two gems complete the reforge of this sword at +0 in the first test.
  EXPECT_EQ(reforge->requirements[0].need, 2);
}

TEST_F(HolyForgeHintsTest, TwoPiecesAreEachOthersStraysAndTooManyForOneRite) {
  const std::vector<RiteHint> hints = HolyForgeHints::forOffering(
      offering({{kHolyForgeHintsIronShortsword, 1, 12}, {kHolyForgeHintsPaddedVest, 1, 12}, {kBlessedGem, 5}}));
  ASSERT_FALSE(hints.empty());
  for (const RiteHint& h : hints) {
    EXPECT_NE(std::find(h.problems.begin(), h.problems.end(), P::tooManyPieces), h.problems.end());
    EXPECT_GE(h._score(), 1100);
    // Each hint takes one of the two pieces as its own and reports the other. A count of one also
    // shows that the five gems are no stray.
    EXPECT_EQ(h.strays.size(), 1u) << "the other piece";
  }
}

TEST_F(HolyForgeHintsTest, ALevelOutsideTheTemperingRangeIsAProblem) {
  const std::vector<RiteHint> hints =
      HolyForgeHints::forOffering(offering({{kHolyForgeHintsIronShortsword, 1, 3}, {kSoulGem, 1}}));
  const RiteHint* temper = find(hints, R::tempering);
  ASSERT_NE(temper, nullptr);
  EXPECT_EQ(temper->problems, (std::vector<P>{P::levelOutOfRange}));
  // Level 3 gives no amount to ask for, so the need is 0, and a line with need 0 is not met
  // although a gem is on offer.
  EXPECT_EQ(temper->requirements[0].need, 0);
  EXPECT_FALSE(temper->requirements[0].met());
}

TEST_F(HolyForgeHintsTest, ACraftedPieceIsNotReforged) {
  const std::vector<RiteHint> hints = HolyForgeHints::forOffering(
      offering({{kHolyForgeHintsIronShortsword, 1, 0, {}, std::nullopt, true}, {kSoulGem, 1}}));
  const RiteHint* reforge = find(hints, R::reforge);
  ASSERT_NE(reforge, nullptr);
  // Comparing the whole list shows that being crafted is the only objection.
  EXPECT_EQ(reforge->problems, (std::vector<P>{P::crafted}));
}

TEST_F(HolyForgeHintsTest, AWandsRunesMustBeOfOneElementAndNotItsOwn) {
  // Dereferences the lookup unchecked, so it may only be given an element that has a rune.
  const auto rune = [](const char* element) { return *ElementalRunes::runeIdFor(element); };
  struct Case {
    std::vector<Row> rows;
    std::vector<P> problems;
    // The element the rune line should name: the runes' own when they agree, even if the wand
    // already has it, and none when they are mixed.
    std::optional<std::string> element;
  };
  const std::vector<Case> cases = {
      {{{kHolyForgeNoviceWand, 1, 0, {}, std::string("fire")}, {rune("ice"), 2}, {rune("earth"), 2}},
       {P::mixedElements},
       std::nullopt},
      {{{kHolyForgeNoviceWand, 1, 0, {}, std::string("fire")}, {rune("fire"), 2}},
       {P::sameElement},
       std::string("fire")},
      {{{kHolyForgeNoviceWand, 1, 0, {}, std::string("fire")}, {rune("ice"), 2}}, {}, std::string("ice")},
  };
  for (const Case& c : cases) {
    const std::vector<RiteHint> hints = HolyForgeHints::forOffering(offering(c.rows));
    const RiteHint* attune = find(hints, R::elementalAttunement);
    ASSERT_NE(attune, nullptr);
    EXPECT_EQ(attune->problems, c.problems);
    // The wand's own element is reported unchanged, whatever runes lie beside it.
    EXPECT_EQ(attune->currentElement, std::optional<std::string>("fire"));
    // The rune line is expected last, after any other requirement.
    const RiteRequirement& runes = attune->requirements.back();
    EXPECT_EQ(runes.material, M::rune);
    EXPECT_EQ(runes.element, c.element);
    EXPECT_EQ(runes.need, HolyForgeRites::attunementRuneCost(1));
  }
}

TEST_F(HolyForgeHintsTest, AUniqueWithoutAnOpenSocketIsToldToOpenOne) {
  // No crystal shard offered: the shard socketing hint stays away.
  std::vector<RiteHint> hints = HolyForgeHints::forOffering(offering({{kUniqueCharm}, {kSoulShard, 2}}));
  const RiteHint* socket = find(hints, R::soulSocket);
  ASSERT_NE(socket, nullptr);
  EXPECT_TRUE(socket->problems.empty());
  EXPECT_EQ(socket->requirements[0].need, HolyForgeRites::socketUnlockShardCost(3, 0));
  // The second line asks for a crystal shard of tier 0, the size a first socket takes.
  EXPECT_EQ(socket->requirements[1].tier, std::optional<std::int64_t>(0));
  EXPECT_EQ(find(hints, R::shardSocketing), nullptr);
  // A large shard is the wrong size for a first socket: a stray of the soul socket.
  hints = HolyForgeHints::forOffering(offering({{kUniqueCharm}, {kSoulShard, 2}, {9602}}));
  // Assigning to hints invalidated the old pointer, so the rite is looked up again.
  socket = find(hints, R::soulSocket);
  // The hint may be left out here. If it is given, the large shard in row 2 must be a stray and
  // must not count towards the shard line.
  if (socket != nullptr) {
    EXPECT_EQ(socket->strays, (std::vector<std::int64_t>{2}));
    EXPECT_EQ(socket->requirements[1].have, 0);
  }
  const RiteHint* shard = find(hints, R::shardSocketing);
  if (shard != nullptr) {
    EXPECT_EQ(shard->problems, (std::vector<P>{P::noOpenSocket}));
  }
}

TEST_F(HolyForgeHintsTest, ARingOfTheFusionTableIsHintedWithTheWearChecked) {
  // Kept as ingredients because Row has no field for wear, which is set further down.
  auto rows = offering({{kHolyForgeHintsLifeBand}});
  const std::vector<RiteHint> fresh = HolyForgeHints::forOffering(rows);
  const RiteHint* ring = find(fresh, R::lifeRingFusion);
  ASSERT_NE(ring, nullptr);
  // Fusion takes two equal rings, so a single one shows as 1 of 2.
  EXPECT_EQ(ring->requirements[0].need, 2);
  EXPECT_EQ(ring->requirements[0].have, 1);
  EXPECT_EQ(ring->requirements[0].piece, RitePiece::unusedRing);
  EXPECT_EQ(ring->resultClassId, HolyForgeRecipes::ringFusionFor(kHolyForgeHintsLifeBand)->resultClassId);
  EXPECT_TRUE(ring->problems.empty());
  rows[0].wearRemainingSeconds = 10;
  const std::vector<RiteHint> worn = HolyForgeHints::forOffering(rows);
  ring = find(worn, R::lifeRingFusion);
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->problems, (std::vector<P>{P::wornRing}));
}

TEST(RiteRequirements, MetExcessAndWhatALineAccepts) {
  struct Case {
    RiteRequirement r;
    bool met;
    std::int64_t excess;
  };
  // A line is met only by the exact amount. Five of three is not met and leaves an excess of 2,
  // one of three has an excess of 0 and not -2, and a need of 0 is neither met nor exceeded, even
  // with four offered.
  const std::vector<Case> cases = {
      {{.material = M::anyGem, .need = 3, .have = 3}, true, 0},
      {{.material = M::anyGem, .need = 3, .have = 5}, false, 2},
      {{.material = M::anyGem, .need = 3, .have = 1}, false, 0},
      {{.material = M::anyGem, .need = 0, .have = 0}, false, 0},
      {{.material = M::anyGem, .need = 0, .have = 4}, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.r.met(), c.met) << c.r.need << "/" << c.r.have;
    EXPECT_EQ(c.r.excess(), c.excess) << c.r.need << "/" << c.r.have;
  }
  // With tier 0 the line takes 9600 but refuses both a larger shard and a cluster.
  const RiteRequirement small{.material = M::crystalShard, .need = 1, .tier = 0};
  EXPECT_TRUE(small.accepts(9600));
  EXPECT_FALSE(small.accepts(9602)) << "a large shard";
  EXPECT_FALSE(small.accepts(9620)) << "a cluster shard";
  EXPECT_TRUE(RiteRequirement{.material = M::anyGem}.accepts(8504));
  EXPECT_TRUE(RiteRequirement{.material = M::anyGem}.accepts(8505));
  EXPECT_FALSE(RiteRequirement{.material = M::soulGem}.accepts(8505));
  const RiteRequirement relic{.material = M::relic, .itemClassId = 9600};
  EXPECT_TRUE(relic.accepts(9600));
  // A relic line that names no item class does not accept the very id that the line above took.
  EXPECT_FALSE(RiteRequirement{.material = M::relic}.accepts(9600));
  EXPECT_EQ(toString(M::soulGem), "RiteMaterial.soulGem");
  EXPECT_EQ(toString(RitePiece::unusedRing), "RitePiece.unusedRing");
  EXPECT_EQ(toString(P::wornRing), "RiteProblem.wornRing");
}

}  // namespace
}  // namespace quill::sim
