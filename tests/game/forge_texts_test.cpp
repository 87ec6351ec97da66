/*
 * Checks the words the forge shows. Static functions turn craft results, refusal codes and skin
 * keys into text, tested in English and then under shipped languages that are installed by scoped
 * objects. The handler tests send events through a bridge wired to a hud state and read the
 * banner, which must carry the same wording for the own hero's events and stay as it was for
 * another player's.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/hud/hud_state.h"
#include "components/game/panels/forge_texts.h"
#include "components/game/world/bridge_hud_handlers.h"
#include "sim/forge/forge_skins.h"
#include "sim/protocol/messages_forge.h"
#include "tests/game/game_test_support.h"
#include "tests/net/qt_test_support.h"

namespace quill::client {
namespace {

TEST(ForgeCraftingUi, ResultLinesByActionAndRefusalsByReason) {
  struct Case {
    sim::ForgeCraftResultEvent event;
    std::string text;
  };
  // Builds an event of the local hero in which only the action, outcome, reason and name vary from
  // case to case.
  const auto result = [](std::string action, bool success, std::optional<std::string> reason,
                         std::optional<std::string> name) {
    sim::ForgeCraftResultEvent e;
    e.actorId = "local";
    e.action = std::move(action);
    e.success = success;
    e.reason = std::move(reason);
    // The two ids differ so that the text tells which one was used: learn and infuse show the
    // recipe's 987654, an unnamed craft the item's 987653.
    e.recipeItemId = 987654;
    e.itemClassId = 987653;
    e.name = std::move(name);
    return e;
  };
  // The rows cover the fallbacks as well as the plain lines. An empty name reads like an absent
  // one, a successful action without a line of its own gives "The forge answers", and a refusal
  // with an unknown code or none gives "The forge refused".
  const std::vector<Case> cases = {
      {result("learn", true, std::nullopt, std::nullopt), "Learned: Item 987654"},
      {result("craft", true, std::nullopt, std::string("Dawnbreaker")), "Forged Dawnbreaker"},
      {result("craft", true, std::nullopt, std::nullopt), "Forged Item 987653"},
      {result("craft", true, std::nullopt, std::string("")), "Forged Item 987653"},
      {result("infuse", true, std::nullopt, std::string("Dawnbreaker")), "Dawnbreaker takes the rite Item 987654"},
      {result("infuse", true, std::nullopt, std::nullopt), "The item takes the rite Item 987654"},
      {result("polish", true, std::nullopt, std::nullopt), "The forge answers"},
      {result("craft", false, std::string("missingMaterials"), std::nullopt), "Missing materials"},
      {result("learn", false, std::string("already_known"), std::nullopt), "You already know that recipe"},
      {result("craft", false, std::string("no_such_code"), std::nullopt), "The forge refused"},
      {result("craft", false, std::nullopt, std::nullopt), "The forge refused"},
      {result("infuse", false, std::string("passiveLimit"), std::nullopt),
       "This item holds no more rites. A one-handed weapon holds 3 rites, a two-handed weapon 6, an armor piece, "
       "ring or necklace 3."},
  };
  for (const Case& c : cases) EXPECT_EQ(ForgeCraftingUi::resultMessage(c.event), c.text) << c.text;
}

// The forge speaks the player's language: every refusal, every result line
// and the unlocked skins, with the names of items left as written.
TEST(ForgeCraftingUi, RefusalsAndResultsAreInThePlayersLanguage) {
  // The last code is unknown on purpose, so the fallback line has to be translated too.
  const std::vector<std::string> reasons = {
      "already_known", "not_at_forge",     "stale_offering",     "forge_failed",  "already_forging",  "not_a_forging",
      "unknownRecipe", "recipeNotLearned", "badTemplate",        "badLook",       "badElement",       "elementRequired",
      "badName",       "notCrafted",       "notOwner",           "passiveLimit",  "duplicatePassive", "familyTaken",
      "pactLimit",     "wrongCategory",    "recipeGroupTooHigh", "notEnoughGold", "missingMaterials", "badOffering",
      "bagFull",       "skinLocked",       "no_such_code"};
  std::vector<std::string> english;
  // The English lines must be collected before a language is installed, as they are what the
  // translations are compared with.
  for (const std::string& r : reasons) english.push_back(ForgeCraftingUi::reasonMessage(r));
  sim::ForgeCraftResultEvent infuse;
  infuse.action = "infuse";
  infuse.success = true;
  infuse.recipeItemId = 987654;
  infuse.name = "Dawnbreaker";
  const std::string infusedInEnglish = ForgeCraftingUi::resultMessage(infuse);
  for (const char* code : {"de", "ja", "th"}) {
    SCOPED_TRACE(code);
    // Lives for one pass of the loop, so each language is in force for its own checks only.
    const testsupport::ShippedLanguage language(testsupport::dataFolder(), code);
    for (std::size_t i = 0; i < reasons.size(); ++i) {
      const std::string shown = ForgeCraftingUi::reasonMessage(reasons[i]);
      EXPECT_NE(shown, english[i]) << reasons[i] << " stays English";
      EXPECT_FALSE(shown.empty()) << reasons[i];
    }
    EXPECT_NE(ForgeCraftingUi::resultMessage(infuse), infusedInEnglish);
    EXPECT_NE(ForgeCraftingUi::resultMessage(infuse).find("Dawnbreaker"), std::string::npos) << "the name as given";
  }
  // Stays in force to the end of the test, including the late rendering of the last check.
  const testsupport::ShippedLanguage german(testsupport::dataFolder(), "de");
  EXPECT_EQ(ForgeCraftingUi::reasonMessage("passiveLimit"),
            "Dieser Gegenstand fasst keine weiteren Riten. Eine Einhandwaffe fasst 3 Riten, eine Zweihandwaffe 6, ein "
            "Rüstungsteil, Ring oder eine Halskette 3.");
  EXPECT_EQ(ForgeCraftingUi::resultMessage(infuse), "Dawnbreaker nimmt den Ritus Gegenstand 987654 auf");
  // 412345 splits into group 4, shown as the tier (Stufe), and item 12345. The rarity is taken
  // from rarityLabel, so this line alone would not notice a label left in English; the next check
  // does.
  EXPECT_EQ(ForgeSkinsUi::unlockedMessage(412345), "Schmiede-Aussehen freigeschaltet: Gegenstand 12345 (" +
                                                       ForgeSkinsUi::rarityLabel(sim::ForgeSkinRarity::common) +
                                                       ", Stufe 4)");
  EXPECT_NE(ForgeSkinsUi::rarityLabel(sim::ForgeSkinRarity::common), "Common") << "the rarity in the player's words";
  // The forge's lines the game shows later are translated as they are drawn.
  EXPECT_EQ(L10n::render(QString::fromStdString(highForgeText(987653, false, 2))).toStdString(),
            "Schmieden von Gegenstand 987653 misslungen – auf +2 gefallen");
}

TEST(ForgeSkinsUi, AKeyIsItsGroupAndLook) {
  // A key is the group times 100000 plus the item id, so 312345 is group 3 and item 12345.
  EXPECT_EQ(ForgeSkinsUi::groupOfKey(312345), 3);
  EXPECT_EQ(ForgeSkinsUi::itemIdOfKey(312345), 12345);
  // The remainder of a negative number is negative in C++, -5 here, so 100000 is added to bring it
  // into range: 99995.
  EXPECT_EQ(ForgeSkinsUi::itemIdOfKey(-5), 99995) << "never negative";
  EXPECT_EQ(ForgeSkinsUi::unlockedMessage(412345), "Forge skin unlocked: Item 12345 (Common, tier 4)")
      << "a look no line holds above its default is common";
}

// A bridge and a hud wired together without a connection. The session has no actor id, and events
// marked "local" count as the hero's own, while "p-2" stands for another player.
struct ForgeBridge {
  GameWorldSimBridge bridge{nullptr, GameWorldSimBridge::Session{.isSimAuthority = nullptr,
                                                                 .linkConnected = [] { return false; },
                                                                 .sessionActorId = [] { return std::string(); }}};
  GameHudState hud;
  // Wiring comes first, because an applied event reaches the banner only through these handlers.
  ForgeBridge() { wireBridgeHudHandlers(bridge, hud, {}); }
};

TEST(ForgeHandlers, AResultOfTheHeroIsItsBannerAndAnothersIsNot) {
  ForgeBridge f;
  sim::ForgeCraftResultEvent other;
  other.actorId = "p-2";
  other.action = "learn";
  other.success = true;
  f.bridge.applyEvents({other});
  EXPECT_FALSE(f.hud.banner.text().has_value());
  // The copy keeps the action and changes the actor and the outcome, so the banner is shown to
  // appear for a refusal as well.
  sim::ForgeCraftResultEvent mine = other;
  mine.actorId = "local";
  mine.success = false;
  mine.reason = "notEnoughGold";
  f.bridge.applyEvents({mine});
  EXPECT_EQ(f.hud.banner.text(), "Not enough gold");
}

TEST(ForgeHandlers, AnUnlockNamesTheSkinTheWorldUnlocked) {
  ForgeBridge f;
  // The last field is the key just unlocked, and 0 means none: the list alone, here with 100001,
  // must not raise a banner.
  f.bridge.applyEvents({sim::ForgeSkinsEvent{"local", {100001}, 0}});
  EXPECT_FALSE(f.hud.banner.text().has_value()) << "a restated list unlocks nothing";
  // 200002 is group 2 and item 2, which the banner shows as tier 2 and Item 2.
  f.bridge.applyEvents({sim::ForgeSkinsEvent{"local", {100001, 200002}, 200002}});
  EXPECT_EQ(f.hud.banner.text(), "Forge skin unlocked: Item 2 (Common, tier 2)");
  // The banner still holds the earlier text, so an ignored event shows as no change; 300003 would
  // have read Item 3, tier 3.
  f.bridge.applyEvents({sim::ForgeSkinsEvent{"p-2", {300003}, 300003}});
  EXPECT_EQ(f.hud.banner.text(), "Forge skin unlocked: Item 2 (Common, tier 2)") << "another player's unlock";
}

}  // namespace
}  // namespace quill::client
