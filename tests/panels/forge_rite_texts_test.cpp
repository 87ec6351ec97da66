// The forge's words for rites and patterns on the pack's catalog: a rite's
// name in another language, its card, where it comes from, the rites a codex
// knows by category, and the codex's picture, price and wand caption of a
// pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/l10n/l10n.h"
#include "components/game/character_panel/character_sheet_model.h"
#include "components/game/panels/forge_texts.h"
#include "imports/catalog_bootstrap.h"
#include "sim/forge/elemental_runes.h"
#include "sim/forge/forge_crafting.h"
#include "sim/forge/forge_pvp_rite.h"
#include "sim/items/crafted_item_data.h"
#include "sim/items/passive_families.h"
#include "sim/items/unique_item_rules.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

class ForgeRiteTexts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sim::CatalogBootstrap::ensureLoaded(); }
  void TearDown() override { L10n::install(QStringLiteral("en"), {}); }

  // The first rite whose ability says something, and whose item is named "Rite: ...".
  static std::int64_t spokenRite() {
    for (const std::int64_t id : sim::ForgeCrafting::passiveRecipeIds()) {
      if (ForgeCraftingUi::itemName(id).starts_with("Rite: ") && !ForgeCraftingUi::passiveLines(id).empty()) return id;
    }
    return 0;
  }

  static const sim::ForgeCraftClass& classOf(std::string_view key) {
    for (const sim::ForgeCraftClass& c : sim::ForgeCraftClass::values()) {
      if (c.key == key) return c;
    }
    ADD_FAILURE() << "no craft class " << key;
    return sim::ForgeCraftClass::values().front();
  }
};

TEST_F(ForgeRiteTexts, ARitesNameLosesItsLabelUntranslatedAndTranslated) {
  const std::int64_t rite = spokenRite();
  ASSERT_NE(rite, 0) << "the pack has a rite that speaks";
  const std::string item = ForgeCraftingUi::itemName(rite);
  const std::string bare = item.substr(6);
  EXPECT_EQ(ForgeCraftingUi::passiveName(rite), bare) << "no table: the English without \"Rite: \"";

  struct Case {
    const char* translated;
    const char* shown;
  };
  // Full-width and ASCII colons, with the spaces a table may leave after them.
  for (const Case& c : {Case{"\xE5\x84\x80\xE5\xBC\x8F\xEF\xBC\x9A\xE3\x80\x80\xE7\x82\x8E", "\xE7\x82\x8E"},
                        Case{"Ritus:  Glut", "Glut"}, Case{"Ritus: Glut: zweite", "Glut: zweite"},
                        Case{"Glut ohne Etikett", "Glut ohne Etikett"}}) {
    L10n::install(QStringLiteral("xx"), {{QString::fromStdString(item), QString::fromUtf8(c.translated)}});
    EXPECT_EQ(ForgeCraftingUi::passiveName(rite), c.shown) << c.translated;
  }
  // A rite whose item is not named "Rite: ..." is its translated name whole.
  EXPECT_EQ(ForgeCraftingUi::passiveName(987654), "Item 987654");
}

// Played in another language, a rite is still found by its English name, and
// a filter in another script ignores case as English does.
TEST_F(ForgeRiteTexts, TheRitesTabFindsARiteByItsEnglishNameAndInAnyScript) {
  const std::int64_t rite = spokenRite();
  ASSERT_NE(rite, 0);
  const std::string english = ForgeCraftingUi::itemName(rite).substr(6);
  L10n::install(QStringLiteral("xx"),
                {{QString::fromStdString(ForgeCraftingUi::itemName(rite)),
                  QStringLiteral("\u041E\u0431\u0435\u0442 \u041F\u043B\u0430\u043C\u0435\u043D\u0438")}});
  sim::HeadlessActor hero("local", 101, 0, 0);
  hero.forgeCodex.insert(rite);
  const std::vector<RiteEntry> known = knownRitesOf(hero);
  const auto entry = std::find_if(known.begin(), known.end(), [&](const RiteEntry& e) { return e.id == rite; });
  ASSERT_NE(entry, known.end());
  ASSERT_EQ(entry->name.find(english), std::string::npos) << "the shown name is the table's";
  std::string shouted = english;
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(riteMatches(*entry, shouted)) << "found by " << shouted;
  // Upper-case Cyrillic finds the lower-case name.
  EXPECT_TRUE(riteMatches(*entry, "\xD0\x9F\xD0\x9B\xD0\x90\xD0\x9C\xD0\x95\xD0\x9D\xD0\x98"));
  EXPECT_FALSE(riteMatches(*entry, "\xD0\xB6\xD0\xB6\xD0\xB6"));
}

TEST_F(ForgeRiteTexts, ARiteCardIsItsTitleWithItsLinesAndACraftedItemListsItsCards) {
  const std::int64_t rite = spokenRite();
  ASSERT_NE(rite, 0);
  const std::string card = ForgeCraftingUi::passiveCardText(rite);
  const std::vector<std::string> lines = ForgeCraftingUi::passiveLines(rite);
  for (const std::string& line : lines) EXPECT_NE(card.find(line), std::string::npos) << "the card holds " << line;
  const std::string title = ForgeCraftingUi::passiveTitle(rite);
  const std::string english = ForgeCraftingUi::itemName(rite).substr(6);
  if (!lines.front().starts_with(english + ":")) {
    EXPECT_TRUE(card.starts_with(title + ":")) << card;
  }
  EXPECT_EQ(ForgeCraftingUi::passiveCardText(987654), "Item 987654") << "no ability: the title alone";

  // The lines carry the notes the spell costs append, so the description and
  // the search see them too.
  for (const std::int64_t id : sim::ForgeCrafting::passiveRecipeIds()) {
    const auto ability = sim::ForgeCrafting::passiveAbility(id);
    if (ability == nullptr) continue;
    const std::vector<std::string> all = ForgeCraftingUi::passiveLines(id);
    ASSERT_GE(all.size(), ability->lines.size()) << id;
    EXPECT_TRUE(std::equal(ability->lines.begin(), ability->lines.end(), all.begin())) << "its own lines first, " << id;
    for (const std::string& line : all) {
      EXPECT_NE(ForgeCraftingUi::passiveDescription(id).find(line), std::string::npos) << id << " " << line;
      EXPECT_TRUE(ForgeCraftingUi::riteMatches(id, line)) << id << " " << line;
    }
  }
}

// A crafted item's card speaks of every rite bound into it, in the item's
// order: a forge rite as its codex card, one the forge has no recipe for by
// the ability registered under its id, and one neither knows not at all (a
// save or a peer may name a rite this client has no word for).
TEST_F(ForgeRiteTexts, ACraftedItemListsTheCardOfEachOfItsRitesByItsName) {
  const std::vector<std::int64_t> ids = sim::ForgeCrafting::passiveRecipeIds();
  ASSERT_GE(ids.size(), 2U);
  for (const std::int64_t id : ids) {
    sim::CraftedItemData one;
    one.passives = {id};
    const std::vector<std::string> cards = ForgeCraftingUi::craftedAbilityLines(one);
    ASSERT_EQ(cards.size(), 1U) << id;
    EXPECT_EQ(cards.front(), ForgeCraftingUi::passiveCardText(id)) << id;
    EXPECT_FALSE(cards.front().starts_with("Item ")) << "every forge rite has a name: " << cards.front();
  }

  // Ids no recipe and no item of the pack has.
  constexpr std::int64_t kOakRite = 990401;
  constexpr std::int64_t kSpokenRite = 990402;
  constexpr std::int64_t kNamelessRite = 990403;
  constexpr std::int64_t kUnknownRite = 990404;
  sim::UniqueWeaponAbility oak;
  oak.label = "Sap of the Oak";
  sim::UniqueAbilityCatalog::registerAbility(kOakRite, oak);
  sim::UniqueWeaponAbility spoken;
  spoken.label = "Ember Rite";
  spoken.lines = {"Burns what it strikes", "Burns longer at night"};
  sim::UniqueAbilityCatalog::registerAbility(kSpokenRite, spoken);
  sim::UniqueWeaponAbility nameless;
  nameless.text = "Turns a tenth of each blow aside";
  sim::UniqueAbilityCatalog::registerAbility(kNamelessRite, nameless);

  sim::CraftedItemData crafted;
  EXPECT_TRUE(ForgeCraftingUi::craftedAbilityLines(crafted).empty()) << "no rite, no card";
  crafted.passives = {ids[1], kUnknownRite, kSpokenRite, 4002, kOakRite, kNamelessRite, ids[0]};
  EXPECT_EQ(ForgeCraftingUi::craftedAbilityLines(crafted),
            (std::vector<std::string>{ForgeCraftingUi::passiveCardText(ids[1]),
                                      "Ember Rite:\nBurns what it strikes\nBurns longer at night", "Sap of the Oak",
                                      "Turns a tenth of each blow aside", ForgeCraftingUi::passiveCardText(ids[0])}))
      << "in the item's order; an unknown rite is left out, never shown as its id";
  // The catalog is the process's: the next test reads the pack's rows alone.
  sim::UniqueAbilityCatalog::clear();
}

TEST_F(ForgeRiteTexts, AHolyForgeRiteSaysItIsTheForgesAndAnotherNamesItsSource) {
  bool forgeRite = false;
  for (const std::int64_t id : sim::ForgeCrafting::passiveRecipeIds()) {
    const std::string source = ForgeCraftingUi::passiveSourceName(id);
    if (const sim::ForgePvpRite* pvp = sim::ForgeCrafting::pvpRite(id)) {
      forgeRite = true;
      const char* expected = pvp->necromancerOnly()              ? "Holy Forge rite · Necromancer only"
                             : sim::ForgeCrafting::isPact(id) ? "Holy Forge pact · one per item"
                                                              : "Holy Forge rite";
      EXPECT_EQ(source, expected) << id;
    } else {
      EXPECT_EQ(source, ForgeCraftingUi::itemName(sim::ForgeCrafting::recipeFor(id)->source)) << id;
    }
  }
  EXPECT_TRUE(forgeRite) << "the pack has Holy Forge rites";
  EXPECT_EQ(ForgeCraftingUi::passiveSourceName(987654), "Item 987654") << "no recipe: the id's own name";
}

TEST_F(ForgeRiteTexts, TheRitesACodexKnowsAreAscendingAndEachOnce) {
  EXPECT_TRUE(ForgeCraftingUi::knownRites({}).empty());

  // The whole codex: every rite once, ascending.
  const std::vector<std::int64_t> ids = sim::ForgeCrafting::passiveRecipeIds();
  const std::set<std::int64_t> codex(ids.begin(), ids.end());
  const std::vector<std::int64_t> known = ForgeCraftingUi::knownRites(codex);
  EXPECT_TRUE(std::is_sorted(known.begin(), known.end()));
  EXPECT_EQ(std::set<std::int64_t>(known.begin(), known.end()).size(), known.size());
  EXPECT_EQ(known.size(), codex.size());
}

TEST_F(ForgeRiteTexts, TheCodexPicturesPricesAndCaptionsAPattern) {
  for (const sim::ForgeCraftClass& c : sim::ForgeCraftClass::values()) {
    const std::int64_t icon = ForgeCraftingUi::classIconItemId(c);
    bool hasTemplates = false;
    for (std::int64_t g = 1; g <= 8; ++g) hasTemplates = hasTemplates || !sim::ForgeCrafting::templatesFor(c, g).empty();
    EXPECT_EQ(icon != 0, hasTemplates) << c.key;
    if (icon != 0) {
      const sim::ForgeCraftClass* of = sim::ForgeCrafting::craftClassOf(icon);
      ASSERT_NE(of, nullptr) << c.key;
      EXPECT_EQ(of->key, c.key) << "the picture is an item of the class";
    }
  }

  const sim::ForgeCraftClass& wand = classOf("wand");
  const sim::ForgeCraftClass& sword = classOf("sword");
  EXPECT_FALSE(ForgeCraftingUi::elementCaption(sword, 1).has_value()) << "only a wand takes an element";
  const std::vector<std::string> elements = sim::ElementalRunes::elements();
  ASSERT_FALSE(elements.empty());
  const std::int64_t rune = *sim::ElementalRunes::runeIdFor(elements.front());
  for (std::int64_t g = 1; g <= 8; ++g) {
    if (sim::ForgeCrafting::templatesFor(wand, g).empty()) continue;
    const sim::ForgeCost plain = ForgeCraftingUi::patternCost(wand, g, std::nullopt);
    const sim::ForgeCost charged = ForgeCraftingUi::patternCost(wand, g, elements.front());
    EXPECT_EQ(plain.items().get(rune), nullptr) << "no element, no rune; group " << g;
    // The cost hands its items out by value: the map is kept while its count is read.
    const auto chargedItems = charged.items();
    const std::int64_t* runes = chargedItems.get(rune);
    ASSERT_NE(runes, nullptr) << "the element's runes are in its price; group " << g;
    const std::optional<std::string> caption = ForgeCraftingUi::elementCaption(wand, g);
    ASSERT_TRUE(caption.has_value()) << g;
    EXPECT_TRUE(caption->starts_with("Element: " + std::to_string(*runes) + " runes"))
        << *caption << " against a price of " << *runes << " runes (group " << g << ", element " << elements.front()
        << ")";
    EXPECT_TRUE(caption->ends_with(" of the element you pick")) << *caption;
    bool crystal = false;
    for (const auto& [id, count] : charged.items()) crystal = crystal || (id >= 9600 && id <= 9617);
    EXPECT_EQ(caption->find(" crystal shard") != std::string::npos, crystal) << *caption;
  }

  // A base recipe names the class it forges; a rite recipe none.
  const std::vector<std::int64_t> patterns = sim::ForgeCrafting::baseRecipeIds();
  ASSERT_FALSE(patterns.empty());
  EXPECT_EQ(ForgeCraftingUi::patternClass(patterns.front()), sim::ForgeCrafting::craftClassOfRecipe(patterns.front()));
  EXPECT_NE(ForgeCraftingUi::patternClass(patterns.front()), nullptr);
  EXPECT_EQ(ForgeCraftingUi::patternClass(sim::ForgeCrafting::passiveRecipeIds().front()), nullptr);
  EXPECT_EQ(ForgeCraftingUi::patternClass(987654), nullptr);
}

// The rites tab's filter reads "by name or effect": a rite is found by a word
// of what it does, and sits under the category the occultist holds it to.
TEST_F(ForgeRiteTexts, TheCharacterSheetFindsAKnownRiteByWhatItDoes) {
  const std::int64_t rite = spokenRite();
  ASSERT_NE(rite, 0);
  sim::HeadlessActor hero("local", 101, 0, 0);
  for (const std::int64_t id : sim::ForgeCrafting::passiveRecipeIds()) hero.forgeCodex.insert(id);
  const std::vector<RiteEntry> known = knownRitesOf(hero);
  const auto entry = std::find_if(known.begin(), known.end(), [&](const RiteEntry& e) { return e.id == rite; });
  ASSERT_NE(entry, known.end());
  EXPECT_EQ(entry->name, ForgeCraftingUi::passiveName(rite)) << "without the \"Rite: \" of its item";
  // A word of its lines that its name does not hold.
  std::string word;
  for (const std::string& line : ForgeCraftingUi::passiveLines(rite)) {
    std::size_t at = 0;
    while (word.empty() && at < line.size()) {
      const std::size_t end = std::min(line.find(' ', at), line.size());
      const std::string w = line.substr(at, end - at);
      if (w.size() >= 4 && std::all_of(w.begin(), w.end(), [](unsigned char c) { return std::isalpha(c) != 0; }) &&
          entry->name.find(w) == std::string::npos) {
        word = w;
      }
      at = end + 1;
    }
  }
  ASSERT_FALSE(word.empty()) << "its lines say more than its name";
  EXPECT_TRUE(riteMatches(*entry, word)) << "found by \"" << word << "\"";
  if (const auto category = sim::ForgeCrafting::riteCategory(rite)) {
    EXPECT_EQ(entry->category, static_cast<int>(*category));
  }
  for (const RiteEntry& e : known) {
    if (const auto category = sim::ForgeCrafting::riteCategory(e.id)) {
      EXPECT_EQ(e.category, static_cast<int>(*category)) << e.name << " under its ability's category";
    }
  }
}

}  // namespace
}  // namespace quill::client
