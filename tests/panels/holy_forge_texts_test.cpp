// The words of the forge's stations on the pack's catalog: the skin banner,
// captions and surcharge, the crucible's preview and lines, the shard and
// salvage texts, which items the Holy Forge takes, and what the bridge hands
// the station screens' states.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/forge/forge_station_state.h"
#include "components/game/forge/high_forge.h"
#include "components/game/forge/holy_forge_crucible_ui.h"
#include "components/game/forge/salvage_overlay_state.h"
#include "components/game/forge/salvage_texts.h"
#include "components/game/hud/hud_state.h"
#include "components/game/panels/forge_texts.h"
#include "components/game/panels/shard_texts.h"
#include "components/game/world/bridge_hud_handlers.h"
#include "imports/item_balance.h"
#include "imports/item_catalog.h"
#include "imports/item_display.h"
#include "sim/forge/forge_costs.h"
#include "sim/forge/forge_crafting.h"
#include "sim/forge/forge_skins.h"
#include "sim/items/gear_rules.h"
#include "sim/protocol/messages_forge.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::client {
namespace {

using sim::ForgeSkinRarity;

class ForgeStationTexts : public ::testing::Test {
 protected:
  // Names and groups come from the item catalog, so it is loaded once before the first test of the
  // suite.
  static void SetUpTestSuite() { sim::ItemImport::load(); }
};

// The rarities checked depend on the number of looks in a line, so the test searches the catalog
// for a line of exactly three and fails clearly if there is none. With three looks the ranks 0, 1
// and 2 are common, rare and legendary, and epic is passed over.
TEST_F(ForgeStationTexts, TheUnlockBannerNamesTheLooksRarityInItsLine) {
  const sim::ForgeSkinLine* three = nullptr;
  for (const sim::ForgeSkinLine& l : sim::ForgeSkins::lines()) {
    if (l.itemIds.size() == 3) {
      three = &l;
      break;
    }
  }
  ASSERT_NE(three, nullptr) << "the pack has a line of three looks";
  struct Case {
    std::int64_t rank;
    ForgeSkinRarity rarity;
    const char* label;
  };
  for (const Case& c : {Case{0, ForgeSkinRarity::common, "Common"}, Case{1, ForgeSkinRarity::rare, "Rare"},
                        Case{2, ForgeSkinRarity::legendary, "Legendary"}}) {
    // The rank is the place in the line's itemIds, and the skin key is worked out from the item
    // found there. The name and tier of the expected banner come from the same line, so the test
    // does not depend on which line was found.
    const std::int64_t id = three->itemIds[static_cast<std::size_t>(c.rank)];
    const std::int64_t key = three->skinKeyOf(id);
    EXPECT_EQ(ForgeSkinsUi::rarityOfKey(key), c.rarity) << three->key() << " rank " << c.rank;
    EXPECT_EQ(ForgeSkinsUi::unlockedMessage(key), "Forge skin unlocked: " + ForgeCraftingUi::itemName(id) + " (" +
                                                      c.label + ", tier " + std::to_string(three->group) + ")");
  }
  // A key that belongs to no line falls back to common and is not an error.
  EXPECT_EQ(ForgeSkinsUi::rarityOfKey(900000 + 5), ForgeSkinRarity::common) << "no line holds it";
}

TEST_F(ForgeStationTexts, TheSkinPickerCaptionsALookAndItsBonus) {
  EXPECT_EQ(ForgeSkinsUi::joined({"Sword", "Tier 3"}), "Sword · Tier 3");
  // 987654 is in no catalog, so the name falls back to "Item 987654" and the caption can be
  // written out in full whatever the pack calls its items.
  EXPECT_EQ(ForgeSkinsUi::pickCaption(987654, ForgeSkinRarity::epic), "Item 987654 · Epic · +15% main stat");
  EXPECT_EQ(ForgeSkinsUi::pickCaption(987654, ForgeSkinRarity::common),
            "Item 987654 · Common · Default look: no bonus");
  // This line is looked up by its key and may be missing from a pack; the wording is checked when
  // it is there.
  const sim::ForgeSkinLine* heavyHelmet = sim::ForgeSkins::lineByKey("helmet.heavy:4");
  if (heavyHelmet != nullptr) {
    EXPECT_EQ(ForgeSkinsUi::detailLine(*heavyHelmet, ForgeSkinRarity::epic), "Helmet (Heavy) · Tier 4 · Epic");
  }
}

TEST_F(ForgeStationTexts, TheSkinSurchargeListsGoldThenEveryMaterialThatGrew) {
  const sim::ForgeCraftClass* sword = sim::ForgeCraftClass::byKey("sword");
  ASSERT_NE(sword, nullptr);
  // A common look costs nothing extra, and the whole line is then empty, without even its "Skin
  // cost" heading.
  EXPECT_EQ(ForgeSkinsUi::extraCostLine(*sword, 4, ForgeSkinRarity::common, std::nullopt, 0), "");
  // The expected line is built from the difference between the two costs, the craft with the look
  // less the craft without it, so it still holds when the prices change. The fixed "+12 Soul
  // Shard" further down ties it to a known number.
  const sim::ForgeCost base = sim::ForgeCrafting::baseCraftCost(*sword, 4, std::nullopt, 0);
  const sim::ForgeCost epic = sim::ForgeSkins::cost(base, 4, ForgeSkinRarity::epic);
  std::string expected = "Skin cost: +" + std::to_string(epic.gold() - base.gold()) + " gold";
  const auto had = base.items();
  // The materials are listed in the order in which the dearer cost holds them, so that order is
  // part of what is compared.
  for (const auto& [id, count] : epic.items()) {
    const std::int64_t* before = had.get(id);
    // A material that the plain craft does not use counts as 0 before, and its whole amount is
    // extra. One whose amount did not grow gives less than 1 and is left out.
    const std::int64_t more = count - (before != nullptr ? *before : 0);
    if (more < 1) continue;
    expected +=
        ", +" + std::to_string(more) + " " +
        (id == sim::ForgeCost::kSoulShardItemClassId ? std::string("Soul Shard") : ForgeCraftingUi::itemName(id));
  }
  const std::string line = ForgeSkinsUi::extraCostLine(*sword, 4, ForgeSkinRarity::epic, std::nullopt, 0);
  EXPECT_EQ(line, expected);
  EXPECT_NE(line.find("+12 Soul Shard"), std::string::npos) << "6 x 2 for an epic look of group 4: " << line;
  EXPECT_LT(line.find("gold"), line.find("Soul Shard")) << "the gold first";
}

TEST_F(ForgeStationTexts, ShardPreviewsAndTheForgesGoldMessages) {
  struct Case {
    std::int64_t shard;
    std::string text;
  };
  // 9599 lies just below the regular shards, 9600 to 9617, and 9620 above them; both give the word
  // "Unavailable" and not an empty text.
  const std::vector<Case> cases = {
      {9602, "+7% life steal"},
      {9620, "Unavailable"},
      {9599, "Unavailable"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShardForgeUi::effectPreviewForShardId(c.shard), c.text) << c.shard;
  // Every regular shard names an effect of its own element.
  for (std::int64_t id = 9600; id <= 9617; ++id) {
    const std::string text = ShardForgeUi::effectPreviewForShardId(id);
    EXPECT_EQ(text.front(), '+') << id << ": " << text;
    EXPECT_EQ(text.find('.'), std::string::npos) << "whole percents: " << text;
  }
  EXPECT_EQ(ShardForgeUi::priceChangedMessage(12500),
            "The forge now asks 12,500 gold for this. Nothing was spent; kindle again to pay it.");
  // Amounts are grouped by thousands, so 1200 reads 1,200 while 950 stays as it is. The price
  // comes first in the sentence although the purse is the first argument.
  EXPECT_EQ(ShardForgeUi::insufficientGoldMessage(950, 1200), "You need 1,200 gold (you have 950).");
}

TEST_F(ForgeStationTexts, TheCrucibleLinesOfAMatchAndOfAHint) {
  using sim::HolyForgeRecipeId;
  // One match is changed step by step, and fields set for an earlier rite stay filled. The lines
  // must therefore choose their words by the recipe and not by which fields hold something.
  sim::HolyForgeRecipeMatch m;
  m.recipe = HolyForgeRecipeId::tempering;
  m.resultEnhanceLevel = 13;
  m.chance = 0.8;
  m.failureEnhanceLevel = 11;
  EXPECT_EQ(HolyForgeCrucibleUi::successLine(m), "The flame tempers it to +13.");
  EXPECT_EQ(HolyForgeCrucibleUi::failureLine(m),
            std::optional<std::string>("On failure the offering is consumed and the item falls to +11."));
  // At a chance of 1 the rite cannot fail, so there is no failure line although the failure level
  // is still set to 11.
  m.chance = 1;
  EXPECT_EQ(HolyForgeCrucibleUi::failureLine(m), std::nullopt);
  m.recipe = HolyForgeRecipeId::reforge;
  // The number in the sentence is the size of the pool, here three.
  m.reforgePool = {8700, 8701, 8702};
  EXPECT_EQ(HolyForgeCrucibleUi::successLine(m),
            "Reborn as one of 3 others of its group. Its +level, tier and sockets carry over.");
  // The group's number stands between these two ends and comes from the catalog, so only the words
  // around it are fixed.
  EXPECT_TRUE(HolyForgeCrucibleUi::resultName(m).starts_with("A random group ")) << HolyForgeCrucibleUi::resultName(m);
  EXPECT_TRUE(HolyForgeCrucibleUi::resultName(m).ends_with(" item"));
  m.recipe = HolyForgeRecipeId::elementalAttunement;
  m.element = "lightning";
  EXPECT_EQ(HolyForgeCrucibleUi::successLine(m),
            "The wand is attuned to Lightning. Its +level, tier and sockets stay.");

  struct Chance {
    double chance;
    const char* label;
  };
  // The label rounds to whole percents and keeps within 0 and 100: 0.995 rounds up to 100%, 0.734
  // down to 73%, 1.2 is held at 100% and -0.5 at 0%.
  for (const Chance& c : {Chance{0.995, "100%"}, Chance{1.2, "100%"}, Chance{-0.5, "0%"}, Chance{0.734, "73%"}}) {
    EXPECT_EQ(HolyForgeCrucibleUi::chanceLabel(c.chance), c.label) << c.chance;
  }

  using sim::RiteMaterial;
  // One requirement with its two texts: how much is laid in, and what is still wrong with it.
  struct Line {
    sim::RiteRequirement r;
    std::string progress;
    std::string status;
  };
  // The status is the distance from the need: 5 of 3 is 2 too many, and 1,200 of 2,500 lacks
  // 1,300. A need of 0 means that the amount is not known until a piece gives its group, so it is
  // neither met nor missed and the status stays empty. A missing piece reads "missing" and not "0
  // / 1".
  const std::vector<Line> lines = {
      {{.material = RiteMaterial::anyGem, .need = 3, .have = 5}, "5 / 3", "2 too many"},
      {{.material = RiteMaterial::anyGem, .need = 3, .have = 1}, "1 / 3", "need 2 more"},
      {{.material = RiteMaterial::anyGem, .need = 3, .have = 3}, "3 / 3", "✓"},
      {{.material = RiteMaterial::soulShard, .need = 2500, .have = 1200}, "1,200 / 2,500", "need 1,300 more"},
      {{.material = RiteMaterial::anyGem, .need = 0, .have = 0}, "by group", ""},
      {{.material = RiteMaterial::anyGem, .need = 0, .have = 4}, "4 · amount by group", ""},
      {{.material = RiteMaterial::piece, .need = 1, .have = 0}, "missing", "need 1 more"},
  };
  for (const Line& l : lines) {
    EXPECT_EQ(HolyForgeCrucibleUi::requirementProgress(l.r), l.progress);
    EXPECT_EQ(HolyForgeCrucibleUi::requirementStatus(l.r), l.status);
  }
  sim::RiteHint wand;
  wand.currentElement = "fire";
  EXPECT_EQ(HolyForgeCrucibleUi::problemLine(sim::RiteProblem::sameElement, wand),
            "The wand is already Fire. Offer runes of another element.");
  // The label takes the element to leave out from the hint, which carries the wand's present one.
  EXPECT_EQ(HolyForgeCrucibleUi::requirementLabel({.material = RiteMaterial::rune}, wand),
            "Runes of one element (not Fire)");
  EXPECT_EQ(HolyForgeCrucibleUi::requirementLabel({.material = RiteMaterial::crystalShard, .tier = 1}, wand),
            "Medium elemental crystal shard (any element)");
  EXPECT_EQ(
      HolyForgeCrucibleUi::requirementLabel({.material = RiteMaterial::piece, .piece = sim::RitePiece::wand}, wand),
      "A wand");
  EXPECT_EQ(HolyForgeCrucibleUi::elementLabel(std::nullopt), "no element");
  // An element the texts do not know is shown as it was given and is not dropped.
  EXPECT_EQ(HolyForgeCrucibleUi::elementLabel("mud"), "mud");
  EXPECT_EQ(toString(CrucibleOmen::dormant), "CrucibleOmen.dormant");
}

TEST_F(ForgeStationTexts, ThePreviewWaitsForTheSatchelBeforeItCountsTheGold) {
  // A sword at +0 with two gems is a reforge of a group 2 item.
  const auto row = [](std::int64_t index, std::int64_t classId, std::int64_t count, std::string id) {
    sim::ForgeIngredient i;
    i.inventoryIndex = index;
    i.itemClassId = classId;
    i.count = count;
    i.itemInstanceId = std::move(id);
    return i;
  };
  // An accepted id here is the prefix and 32 characters, which is what separates the ready
  // offering from the waiting one further down.
  const std::string valid = "itm_" + std::string(32, 'a');
  std::vector<sim::ForgeIngredient> offer = {row(0, 8700, 1, valid), row(1, 8504, 2, "itm_" + std::string(32, 'b'))};
  const std::optional<sim::HolyForgeRecipeMatch> match = sim::HolyForgeCrucible::match(offer);
  // The cost is taken from the match itself, so the limit can be tested on both sides without a
  // price written into the test.
  ASSERT_TRUE(match);
  const std::int64_t cost = match->goldCost;
  EXPECT_EQ(HolyForgeCrucibleUi::evaluate(cost, offer).omen, CrucibleOmen::ready) << "exactly the cost";
  // The poor case uses a purse of one gold less than the cost, which makes sense only if the rite
  // costs something at all.
  if (cost > 0) {
    const CruciblePreview poor = HolyForgeCrucibleUi::evaluate(cost - 1, offer);
    EXPECT_EQ(poor.omen, CrucibleOmen::blocked);
    EXPECT_EQ(poor.blockedReason, ShardForgeUi::insufficientGoldMessage(cost - 1, cost));
  }
  // One row without an id is enough to block the offering. The purse is 0 here as well, yet the
  // reason given is the satchel: the ids are looked at before the gold.
  offer[1].itemInstanceId = "";
  const CruciblePreview waiting = HolyForgeCrucibleUi::evaluate(0, offer);
  EXPECT_EQ(waiting.omen, CrucibleOmen::blocked);
  EXPECT_EQ(waiting.blockedReason, std::optional<std::string>("Waiting for your satchel to sync"));
  // An empty crucible is cold, while three gems with no piece are dormant: something is laid in,
  // no rite matches, and hints say what could follow. Dormant is not blocked, so it gives no
  // reason.
  EXPECT_EQ(HolyForgeCrucibleUi::evaluate(0, {}).omen, CrucibleOmen::cold);
  const CruciblePreview dormant = HolyForgeCrucibleUi::evaluate(0, {row(0, 8504, 3, valid)});
  EXPECT_EQ(dormant.omen, CrucibleOmen::dormant);
  EXPECT_FALSE(dormant.hints.empty());
  EXPECT_FALSE(dormant.blockedReason);

  // Two rows of one class are one entry of the consumption line.
  sim::HolyForgeRecipeMatch eats;
  // Each pair is a bag index and an amount: 2 from row 1 and 3 from row 2. Both rows are of class
  // 8504, so the line says 5 once. The sword in row 0 is not listed as eaten and is left out.
  eats.consumes = {{1, 2}, {2, 3}};
  const std::vector<sim::ForgeIngredient> rows = {row(0, 8700, 1, valid), row(1, 8504, 2, valid),
                                                  row(2, 8504, 3, valid)};
  EXPECT_EQ(HolyForgeCrucibleUi::consumptionLine(eats, rows), "5 " + sim::ItemDisplay::nameForId(8504));
  EXPECT_EQ(HolyForgeCrucibleUi::consumptionLine(sim::HolyForgeRecipeMatch{}, rows), std::nullopt);

  // Laying part of a stack: the first hinted shortfall that takes the class.
  sim::RiteHint temper;
  // The hint says 1 is present, but the offering holds 4, and the suggestion is 24 - 4 = 20, not
  // 23. The amount is counted from the offered rows, and gems of class 8505 count toward the same
  // need as those of 8504.
  temper.requirements = {{.material = sim::RiteMaterial::anyGem, .need = 24, .have = 1}};
  EXPECT_EQ(HolyForgeCrucibleUi::suggestedCount({temper}, 8504, {row(1, 8505, 4, valid)}), 20);
  EXPECT_EQ(HolyForgeCrucibleUi::suggestedCount({temper}, 8504, {row(1, 8505, 24, valid)}), std::nullopt);
  EXPECT_EQ(HolyForgeCrucibleUi::suggestedCount({temper}, 8536, {}), std::nullopt) << "no line takes it";
}

TEST_F(ForgeStationTexts, ARiteResultIsSaidWithTheItemItMade) {
  sim::HolyForgeRiteEvent e;
  e.actorId = "local";
  // A failure without details still gets a sentence of its own, so the player is not left with an
  // empty message.
  e.success = false;
  EXPECT_EQ(HolyForgeCrucibleUi::riteOutcomeMessage(e), "The forge refused the offering");
  e.success = true;
  e.itemClassId = 8700;
  // The reforge names both items: the old one plainly and the new one with its level, which is
  // carried over.
  e.itemClassIdBefore = 8701;
  e.enhanceLevel = 4;
  const std::string name = sim::ItemDisplay::nameForId(8700, 4);
  e.rite = "reforge";
  EXPECT_EQ(HolyForgeCrucibleUi::riteOutcomeMessage(e),
            sim::ItemDisplay::nameForId(8701) + " was reforged into " + name);
  e.rite = "soulSocket";
  // The count after the slash is the number of slots the class can have, asked of the rules, so
  // the expected text follows them. The event keeps its earlier fields and the rite's name picks
  // the sentence.
  e.socketCount = 1;
  EXPECT_EQ(HolyForgeCrucibleUi::riteOutcomeMessage(e),
            "A socket opens in " + name + " (1/" + std::to_string(sim::CrystalSlotRules::slotCountFor(8700)) + ")");
  e.rite = "elementalAttunement";
  e.attackElement = "ice";
  EXPECT_EQ(HolyForgeCrucibleUi::riteOutcomeMessage(e), name + " is now attuned to Ice");
}

TEST_F(ForgeStationTexts, SalvageRequestsResultsAndPreviews) {
  // The requests come back with the highest index first: 7, 4, 2. Taking a row out of a list moves
  // the rows behind it and leaves those before it, so an index still to be sent keeps pointing at
  // its item.
  const std::vector<SalvageRequest> requests = salvageBatchRequests({
      {.index = 2, .itemClassId = 8504, .selected = 3, .stackCount = 5},
      {.index = 7, .itemClassId = 8504, .selected = 5, .stackCount = 5},
      {.index = 4, .itemClassId = 8700, .selected = 1, .stackCount = 1},
  });
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].index, 7);
  EXPECT_TRUE(requests[0].salvageAll) << "the whole stack";
  EXPECT_EQ(requests[1].index, 4);
  EXPECT_FALSE(requests[1].salvageAll) << "a single item never salvages all";
  EXPECT_EQ(requests[2].index, 2);
  EXPECT_FALSE(requests[2].salvageAll) << "a part of a stack salvages one";

  // Group 2 with nothing gained succeeds without a message, since that case has words of its own,
  // tested below; group 4 with nothing gained says that there were no materials.
  EXPECT_EQ(salvageClientResult(0, {}, 2, true), std::pair(true, std::optional<std::string>()));
  EXPECT_EQ(salvageClientResult(0, {}, 4, true).second, std::optional<std::string>("Salvaged — no materials"));
  EXPECT_EQ(salvageClientResult(0, {}, 2, false), std::pair(false, std::optional<std::string>("Salvage failed")));
  // Grants are pairs of class and count. Gems keep their catalog name for any count, so two are "2
  // Soul Gem", while shards take a plural: "1 Soul Shard" but "3 Soul Shards".
  EXPECT_EQ(salvageSuccessMessage(5, {{8504, 2}, {8536, 1}}, 600),
            "Salvaged for 600 gold and 2 Soul Gem, 1 Soul Shard");
  EXPECT_EQ(salvageSuccessMessage(5, {{8536, 3}}, 0), "Salvaged for 3 Soul Shards");
  EXPECT_EQ(salvageSuccessMessage(5, {}, 40), "Salvaged for 40 gold");
  EXPECT_EQ(salvageSuccessMessage(2, {}, 0), "Unworthy, I chewed it up for sport.");
  // A count of 0 takes the plural, as it does in English; a count of 1 takes the singular.
  EXPECT_EQ(salvageMaterialName(290, 0), "Greater Health Potions");
  EXPECT_EQ(salvageMaterialName(291, 1), "Greater Mana Potion");
  EXPECT_EQ(salvageMaterialName(987654, 1), "material");
  // The summary says what the chosen jewels will give: two of 8504 and one of 8505 make 10 and 5
  // potions, five for each jewel. The four swords add nothing to it, and a selection of zero gives
  // no line at all.
  EXPECT_EQ(salvageJewelSelectionSummary({{8504, 2}, {8505, 1}, {8700, 4}}),
            std::optional<std::string>("10 Greater Mana Potions, 5 Greater Health Potions"));
  EXPECT_EQ(salvageJewelSelectionSummary({{8504, 0}}), std::nullopt);
  EXPECT_EQ(salvageStackHoldLabel(), "0.375 seconds");

  sim::HeadlessInventoryEntry jewel;
  jewel.itemClassId = 8504;
  EXPECT_TRUE(Salvage::canSalvage(jewel));
  jewel.itemClassId = 9600;
  EXPECT_TRUE(Salvage::canSalvage(jewel));
  jewel.itemClassId = 987654;
  EXPECT_FALSE(Salvage::canSalvage(jewel));
}

TEST_F(ForgeStationTexts, TheHolyForgeTakesWeaponsOfTheSheetArmourAndNotPotions) {
  struct Case {
    std::int64_t classId;
    bool supported;
  };
  // 8700 a sword, 601 a padded vest, 288 a draught, 9657 a life band.
  for (const Case& c : {Case{8700, true}, Case{601, true}, Case{288, false}, Case{9657, false}, Case{987654, false}}) {
    sim::HeadlessInventoryEntry item;
    item.itemClassId = c.classId;
    EXPECT_EQ(HighForge::supportsItem(item), c.supported) << c.classId;
    EXPECT_EQ(HighForge::supportsItem(item), sim::HolyForgeRites::supportsEnhance(c.classId))
        << "the client agrees with the forge: " << c.classId;
  }
}

// A bridge with no link and no session, wired to real station states and a real HUD, so a test can
// feed it events and read what the screens would see. The heroes' events use the actor id "local".
struct StationBridge {
  GameWorldSimBridge bridge{nullptr, GameWorldSimBridge::Session{.isSimAuthority = nullptr,
                                                                 .linkConnected = [] { return false; },
                                                                 .sessionActorId = [] { return std::string(); }}};
  GameHudState hud;
  HighForgeOverlayStateManager forge;
  SalvageOverlayStateManager salvage;
  std::vector<std::string> unworthySpeakers;
  StationBridge() {
    // The handlers keep pointers to the members and to this object, so a StationBridge must stay
    // where it was built.
    wireBridgeHudHandlers(
        bridge, hud,
        {.highForge = &forge,
         .salvage = &salvage,
         .speakSalvageUnworthy = [this](const std::string& npcId) { unworthySpeakers.push_back(npcId); }});
  }
};

TEST_F(ForgeStationTexts, TheBridgeHandsTheHerosForgeResultsToTheStationStates) {
  StationBridge s;
  int codex = 0;
  // This counts every notice of craftChanges and not just the codex ones: the total of 3 below is
  // one craft, one skins event and one codex event.
  s.forge.craftChanges.addListener([&] { ++codex; });
  sim::HolyForgeRiteEvent rite;
  rite.actorId = "p-9";
  rite.success = true;
  rite.rite = "reforge";
  rite.itemClassId = 8700;
  s.bridge.applyEvents({rite});
  EXPECT_EQ(s.forge.outcomeSerial(), 0) << "another player's rite";
  rite.actorId = "local";
  sim::ItemShardAppliedEvent poor{
      .actorId = "local", .success = false, .reason = "insufficient_gold", .goldSpent = 3000};
  // On a refusal goldSpent holds the price that was asked, and goldAfter what the hero has; the
  // sentence is made from those two.
  poor.goldAfter = 1200;
  // Both events arrive in one call and the serial counts each. The later one is what lastOutcome
  // keeps, so the refusal hides the rite before it.
  s.bridge.applyEvents({rite, poor});
  EXPECT_EQ(s.forge.outcomeSerial(), 2);
  ASSERT_TRUE(s.forge.lastOutcome());
  EXPECT_FALSE(s.forge.lastOutcome()->success);
  EXPECT_EQ(s.forge.lastOutcome()->message, "You need 3,000 gold (you have 1,200).");
  EXPECT_EQ(s.hud.banner.text(), "You need 3,000 gold (you have 1,200).");

  sim::ItemEnhancedEvent tempered{.actorId = "local", .gemKind = "high_forge", .success = true, .itemClassId = 8700};
  tempered.enhanceLevelAfter = 12;
  s.bridge.applyEvents({tempered});
  EXPECT_EQ(s.forge.lastOutcome()->enhanceLevel, 12);
  EXPECT_EQ(s.forge.lastOutcome()->itemClassId, 8700);

  sim::HolyForgeLifeRingEvent lost{.actorId = "local", .success = false, .resultClassId = 9658};
  s.bridge.applyEvents({lost});
  // The event names a result class, yet a failed outcome carries 0 for class and level, so a
  // screen has no item to show for a ring that was not made.
  EXPECT_EQ(s.forge.lastOutcome(), (HolyForgeOutcome{false, "Forge failed — both rings were consumed", 0, 0}));

  sim::ForgeCraftResultEvent craft;
  craft.actorId = "local";
  craft.action = "craft";
  craft.success = true;
  craft.itemClassId = 8700;
  s.bridge.applyEvents({craft});
  EXPECT_EQ(s.forge.craftSerial(), 1);
  EXPECT_EQ(s.forge.lastCraftMessage(), ForgeCraftingUi::resultMessage(craft));
  // A skins or codex change refreshes the recipe views but is no new craft.
  s.bridge.applyEvents({sim::ForgeSkinsEvent{"local", {100001}, 0}, sim::ForgeCodexEvent{"local", {1}, 0}});
  EXPECT_EQ(s.forge.craftSerial(), 1);
  EXPECT_EQ(codex, 3) << "the craft, then the skins and the codex";
  EXPECT_EQ(s.hud.banner.text(), ForgeCraftingUi::resultMessage(craft)) << "a restated list says nothing";
  s.bridge.applyEvents({sim::ForgeSkinsEvent{"local", {100001, 200002}, 200002}});
  EXPECT_EQ(s.hud.banner.text(), ForgeSkinsUi::unlockedMessage(200002));
  // The bridge counts the faults of its handlers, so this asks whether one failed during the
  // events above, and shows its text if so.
  EXPECT_EQ(s.bridge.handlerFaults(), 0) << s.bridge.lastHandlerFault();
}

// The salvage ledger names each jewel it grants as the bag and the item card
// name that very class, whatever the count: a player told of Blessed Gems
// must find Blessed Gems.
TEST_F(ForgeStationTexts, TheSalvageLedgerNamesEachJewelAsTheBagDoes) {
  for (const std::int64_t jewel : {std::int64_t{8504}, std::int64_t{8505}}) {
    const sim::ItemBalanceEntry* entry = sim::ItemBalanceData::entryFor(jewel);
    ASSERT_NE(entry, nullptr) << jewel;
    // One and three are both tried, because other materials change their name with the count and
    // these jewels must not.
    for (const std::int64_t count : {std::int64_t{1}, std::int64_t{3}}) {
      EXPECT_EQ(salvageMaterialName(jewel, count), entry->name) << jewel << " x" << count;
      EXPECT_EQ(salvageMaterialName(jewel, count), sim::ItemDisplay::nameForId(jewel)) << jewel << " x" << count;
    }
  }
  // The two entries of 8505 are added together although another jewel stands between them, and the
  // sum takes the place of the first: 1 + 1 = 2 Blessed Gem, then the gems of 8504.
  EXPECT_EQ(salvageSuccessMessage(5, {{8505, 1}, {8504, 2}, {8505, 1}}, 0), "Salvaged for 2 Blessed Gem, 2 Soul Gem");
}

TEST_F(ForgeStationTexts, TheBridgeCountsABatchOfSalvageAnswersAndSaysASingleOne) {
  StationBridge s;
  s.salvage.open("salvage_goblin");
  // The batch awaits two answers and both come in one call below, the first a success and the
  // second a refusal, so the summary is there as soon as the events are applied.
  s.salvage.beginBatch("salvage-1-2", 2);
  sim::ItemSalvagedEvent first{
      .actorId = "local", .success = true, .group = 4, .grantClassIds = {8536}, .goldGained = 300};
  first.batchId = "salvage-1-2";
  first.itemClassId = 8700;
  sim::ItemSalvagedEvent refused{.actorId = "local", .success = false};
  refused.batchId = "salvage-1-2";
  refused.failureReason = "potion_cap";
  // The refusal speaks for 4 units, so failedUnits is 4 from one answer. The first event sets no
  // count and is taken as one unit.
  refused.consumedCount = 4;
  s.bridge.applyEvents({first, refused});
  ASSERT_TRUE(s.salvage.lastSummary());
  EXPECT_EQ(s.salvage.lastSummary()->salvagedUnits, 1);
  EXPECT_EQ(s.salvage.lastSummary()->failedUnits, 4);
  EXPECT_EQ(s.salvage.lastSummary()->goldGained, 300);
  EXPECT_EQ(s.salvage.lastSummary()->grantClassIds, (std::vector<std::int64_t>{8536}));
  EXPECT_EQ(s.salvage.lastSummary()->failureCounts.at("potion_cap"), 4);
  // An answer without a batch id counts toward a current batch, so the finished one is cleared
  // before the single salvages that follow.
  s.salvage.clearCompletedBatch();

  // A single salvage with no batch: said in the banner; an unworthy one
  // closes the overlay and is the goblin's own word, not a banner.
  s.salvage.open("salvage_goblin_waset");
  // A single answer that brought gold is said in the banner and leaves the overlay open.
  sim::ItemSalvagedEvent single{.actorId = "local", .success = true, .group = 5, .goldGained = 40};
  s.bridge.applyEvents({single});
  EXPECT_EQ(s.hud.banner.text(), "Salvaged for 40 gold");
  EXPECT_TRUE(s.salvage.isOpen());
  EXPECT_TRUE(s.unworthySpeakers.empty());
  // Group 2 with neither gold nor grants is the unworthy case. The overlay closes, and the speaker
  // is given the id it was last opened with, not that of the first goblin, so the id has to be
  // read from the station's state and not from the event.
  sim::ItemSalvagedEvent unworthy{.actorId = "local", .success = true, .group = 2};
  s.bridge.applyEvents({unworthy});
  EXPECT_FALSE(s.salvage.isOpen());
  EXPECT_EQ(s.hud.banner.text(), "Salvaged for 40 gold") << "no banner of its own";
  EXPECT_EQ(s.unworthySpeakers, (std::vector<std::string>{"salvage_goblin_waset"})) << "the screen's goblin speaks";
  EXPECT_EQ(s.bridge.handlerFaults(), 0) << s.bridge.lastHandlerFault();
}

}  // namespace
}  // namespace quill::client
