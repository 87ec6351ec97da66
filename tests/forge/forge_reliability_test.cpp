// Ten thousand random forge requests through the facade, valid and hostile
// (unknown ids, negative counts, rows not owned, the forge out of reach, the
// bag full), with a seeded source: after every step the hero's gold and items
// have changed exactly as the answered forge result says, and not otherwise.
// The same walk over the Holy Forge's crucible, shard, gem, salvage and rune
// requests holds their answers to the same account.
#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "quests/content_world.h"
#include "sim/forge/forge_crafting.h"
#include "sim/forge/forge_crafting_authority.h"
#include "sim/forge/holy_forge_crucible.h"
#include "sim/protocol/messages_combat.h"
#include "sim/protocol/messages_items.h"
#include "sim/items/item_instance_ids.h"
#include "sim/protocol/messages_forge.h"
#include "sim/protocol/messages_quest.h"
#include "sim/world/headless_actor.h"

namespace quill::sim {
namespace {

using testing::eventsOf;
using Ledger = std::map<std::int64_t, std::int64_t>;

// Keeps a double-entry account of a hero during two long random walks. Each checked step records
// gold and item totals, submits a request or lets time pass, and then applies the returned events
// to the recorded totals; the world must match the result exactly. Steps that stock, fill or trim
// the bag change the hero directly and skip the comparison, since the next step takes a new
// record. Final counters make sure that the walks reached real results and not just refusals.
constexpr std::int64_t kForgeReliabilitySwordPattern = 10101;
constexpr std::int64_t kForgeReliabilityQuillSpark = 10103;
constexpr std::int64_t kForgeReliabilityStormcall = 10130;
constexpr std::int64_t kForgeReliabilityIronShortsword = 8700;

// Holds the bookkeeping and the request generators shared by both walks. The generators mix usable
// values with broken ones, because a walk of nothing but invalid requests would be refused
// throughout and prove little.
class ForgeReliability : public testing::ContentWorld {
 protected:
  // Looks the hero up by id on every call, so the tests must add the actor before using any helper
  // here.
  HeadlessActor& hero() { return *w().actorState("hero"); }

  // Totals are kept per item class over bag and equipment together, so splitting a stack or moving
  // an item into a slot does not count as a change. Classes with a total of 0 are removed, because
  // map equality would otherwise tell a missing class from one that holds nothing.
  Ledger ledger() {
    Ledger l;
    for (const HeadlessInventoryEntry& e : hero().inventory) l[e.itemClassId] += e.count;
    for (const auto& [slot, e] : hero().equipment) l[e.itemClassId] += e.count;
    std::erase_if(l, [](const auto& kv) { return kv.second == 0; });
    return l;
  }

  // Appends a new row directly, without stacking and without a capacity check, which is how the
  // walks can overfill the bag. The bound name equals the account id that the tests set on the
  // hero. A count of 0 is possible and adds a row that the ledger ignores.
  void give(std::int64_t itemClassId, std::int64_t count) {
    HeadlessInventoryEntry e;
    e.itemInstanceId = ItemInstanceIds::generate();
    e.itemClassId = itemClassId;
    e.count = count;
    e.boundPlayerName = "acct-hero";
    hero().inventory.push_back(e);
  }

  // The one price the first walk needs: a gear group 1 sword without an element. It serves both
  // for stocking the bag and for working out what a forging must have cost.
  static ForgeCost swordCost() {
    return ForgeCrafting::baseCraftCost(*ForgeCraftClass::byKey("sword"), 1, std::nullopt,
                                        kForgeReliabilityIronShortsword);
  }

  void stock(SeededRandom& r) {
    hero().gold += r.nextInt(6000);
    // Gives between 0 and twice the needed amount of each material. For a need of 14 that is 0 to
    // 28, so the hero is sometimes able to pay and sometimes short.
    for (const auto& [id, n] : swordCost().items()) give(id, r.nextInt(2 * n + 1));
    for (const std::int64_t id : {10014, 10017, 8536}) give(id, r.nextInt(4));
    if (r.nextInt(3) == 0) give(kForgeReliabilityQuillSpark, 1);
    if (r.nextInt(3) == 0) give(kForgeReliabilityStormcall, 1);
  }

  std::string randomInstanceId(SeededRandom& r) {
    // The test for an empty bag comes first, since there would be no row to draw from below.
    // Otherwise one call in five returns an id that no item is expected to have.
    if (hero().inventory.empty() || r.nextInt(5) == 0) {
      const char* hostile[] = {"", "itm_", "itm_zz", "../../etc", "itm_00000000000000000000000000000000"};
      return hostile[r.nextInt(5)];
    }
    return hero()
        .inventory[static_cast<std::size_t>(r.nextInt(static_cast<std::int64_t>(hero().inventory.size())))]
        .itemInstanceId.value_or("");
  }

  std::int64_t randomIndex(SeededRandom& r) {
    // Reaches two rows past either end of the bag. With three rows the result runs from -2 to 4,
    // of which 0 to 2 exist.
    return r.nextInt(static_cast<std::int64_t>(hero().inventory.size()) + 4) - 2;
  }

  std::string randomName(SeededRandom& r) {
    // Mixes ordinary names with ones that are short, long, padded, numeric or contain markup.
    // Whether a name is accepted does not matter here; the account has to balance in both cases.
    static const std::string names[] = {"Iron Wolf",  "ab",  "  Iron   Wolf ", "<b>x</b>",
                                        "Sh1t Blade", "123", "Storm-Caller's", std::string(40, 'a')};
    return names[r.nextInt(8)];
  }

  std::int64_t classAt(std::int64_t row) {
    // Class 0 stands for a row that does not exist. If such a request were answered as a success,
    // the account would owe one unit of class 0 and the comparison would fail.
    if (row < 0 || row >= static_cast<std::int64_t>(hero().inventory.size())) return 0;
    return hero().inventory[static_cast<std::size_t>(row)].itemClassId;
  }

  void giveLevelled(std::int64_t itemClassId, std::int64_t level) {
    give(itemClassId, 1);
    hero().inventory.back().enhanceLevel = level;
  }

  void stockStations(SeededRandom& r) {
    hero().gold += r.nextInt(3000);
    static constexpr std::int64_t kGear[] = {601, 600, 8700, 8715, 9657, 9657};
    // One piece in four gets level 9 to 11, the others 0 to 6. The high ones feed the tempering
    // attempts of the second walk, which look for level 9 or more.
    giveLevelled(kGear[r.nextInt(6)], r.nextInt(4) == 0 ? 9 + r.nextInt(3) : r.nextInt(7));
    static constexpr std::int64_t kGoods[] = {8504, 8505, 8536, 9600, 9603, 9604, 8601, 8607, 10001, 291, 9602};
    for (int i = 0; i < 3; ++i) give(kGoods[r.nextInt(11)], 1 + r.nextInt(12));
  }

  // Mostly offerings that mean something, the rest whatever the dice give.
  HolyForgeCookIntent randomCook(SeededRandom& r) {
    HolyForgeCookIntent c;
    c.actorId = "hero";
    const auto n = static_cast<std::int64_t>(hero().inventory.size());
    const std::int64_t rows = 1 + r.nextInt(4);
    // The three lists are filled in step, one entry per offered row. The test on n leaves the
    // offering empty for an empty bag, where no row could be drawn.
    for (std::int64_t i = 0; i < rows && n > 0; ++i) {
      const std::int64_t row = r.nextInt(6) == 0 ? randomIndex(r) : r.nextInt(n);
      c.inventoryIndices.push_back(row);
      c.itemInstanceIds.push_back(row >= 0 && row < n && r.nextInt(8) != 0
                                      ? hero().inventory[static_cast<std::size_t>(row)].itemInstanceId.value_or("")
                                      : randomInstanceId(r));
      const std::int64_t held = row >= 0 && row < n ? hero().inventory[static_cast<std::size_t>(row)].count : 1;
      // One count in ten is negative, from -1 to -3. Of the rest, a third offer the whole stack
      // and the others ask for 1 to 20 units, which may exceed what the row holds.
      c.counts.push_back(r.nextInt(10) == 0 ? -1 - r.nextInt(3) : r.nextInt(3) == 0 ? held : 1 + r.nextInt(20));
    }
    if (r.nextInt(4) == 0) c.expectedGoldCost = r.nextInt(300);
    return c;
  }
};

TEST_F(ForgeReliability, NoGoldOrItemAppearsOrVanishesButAsAForgeResultSays) {
  HeadlessActor& a = w().addActor(HeadlessActor("hero", 100, 92 * 16.0, 97 * 16.0));
  a.accountId = "acct-hero";
  w().syncActorOccupancy("hero");
  const HeadlessNpcSnapshot* occultist = w().npcs.get("occultist_quill_watch");
  ASSERT_NE(occultist, nullptr);
  // The fixed seed replays the same walk, so the step number in a failure message is enough to
  // find the request again.
  SeededRandom r(2027);
  std::int64_t successes = 0, refusals = 0;
  for (int step = 0; step < 10000; ++step) {
    const Ledger before = ledger();
    const std::int64_t goldBefore = hero().gold;
    // What the step's infusion would cost, read before it changes the item.
    std::map<std::string, ForgeCost> infusionCosts;
    for (const HeadlessInventoryEntry& e : hero().inventory) {
      if (e.craft && e.itemInstanceId) {
        infusionCosts.emplace(*e.itemInstanceId, ForgeCrafting::infusionCostFor(*e.craft, e.itemClassId));
      }
    }
    std::vector<SimEvent> events;
    // Cases that end in continue prepare the bag or the purse and bypass the account. Those that
    // end in break fall through to it, even when no request was sent.
    switch (r.nextInt(9)) {
      case 0:
        stock(r);
        continue;
      case 1: {
        const std::int64_t recipe = std::array<std::int64_t, 5>{
            kForgeReliabilitySwordPattern, kForgeReliabilityQuillSpark, -4, 999999, 8700}[r.nextInt(5)];
        const std::int64_t templ =
            std::array<std::int64_t, 4>{kForgeReliabilityIronShortsword, 8701, 8716, -1}[r.nextInt(4)];
        events = h->submit(ForgeCraftIntent{r.nextInt(8) == 0 ? "nobody" : "hero", recipe, templ, randomName(r),
                                            r.nextInt(3) - 1,
                                            r.nextInt(4) == 0 ? std::optional<std::string>("fire") : std::nullopt});
        break;
      }
      case 2:
        // Index and instance id are drawn separately and mostly disagree. A braced list is
        // evaluated left to right, so the order in which they use the random source is fixed.
        events = h->submit(ForgeLearnRecipeIntent{"hero", randomIndex(r), randomInstanceId(r)});
        break;
      case 3:
        events = h->submit(
            ForgeInfuseIntent{"hero", randomInstanceId(r),
                              std::array<std::int64_t, 4>{kForgeReliabilityQuillSpark, kForgeReliabilityStormcall,
                                                          kForgeReliabilitySwordPattern, -7}[r.nextInt(4)],
                              r.nextInt(4) == 0 ? 560 : 0});
        break;
      case 4: {
        HolyForgeCookIntent cook;
        cook.actorId = "hero";
        if (r.nextInt(6) != 0)
          cook.craft = ForgeCraftChoice{r.nextInt(6) == 0 ? "spoon" : "sword", kForgeReliabilityIronShortsword,
                                        randomName(r), r.nextInt(5) == 0 ? 8701 : 0};
        const std::int64_t rows = r.nextInt(static_cast<std::int64_t>(hero().inventory.size()) + 2);
        for (std::int64_t i = 0; i < rows && i < 30; ++i) {
          // Most rows are offered in bag order, so that a single cook can gather the sword's whole
          // cost from the many small stacks that stocking leaves behind.
          const std::int64_t index = r.nextInt(4) == 0 ? randomIndex(r) : i;
          cook.inventoryIndices.push_back(index);
          cook.itemInstanceIds.push_back(
              index >= 0 && index < static_cast<std::int64_t>(hero().inventory.size()) && r.nextInt(6) != 0
                  ? hero().inventory[static_cast<std::size_t>(index)].itemInstanceId.value_or("")
                  : randomInstanceId(r));
          cook.counts.push_back(r.nextInt(8) == 0 ? -3 : r.nextInt(40));
        }
        events = h->submit(cook);
        break;
      }
      case 5:
        // No request is sent here. Whatever forty ticks change must be explained by the events
        // they return, just as for a request.
        for (int t = 0; t < 40; ++t) {
          for (SimEvent& e : h->tick()) events.push_back(std::move(e));
        }
        break;
      case 6: {
        // Walk between the forge, the occultist and the wilds.
        const std::int64_t where = r.nextInt(3);
        hero().floorId = 100;
        hero().x = (where == 0 ? 92 : where == 1 ? occultist->tileX : 60) * 16.0;
        hero().y = (where == 0 ? 97 : where == 1 ? occultist->tileY + 1 : 110) * 16.0;
        w().syncActorOccupancy("hero");
        // The step number makes the request id different for each conversation.
        if (where == 1) events = h->submit(InteractNpcIntent{"hero", occultist->id, "r" + std::to_string(step)});
        break;
      }
      case 7:
        // The bag fills up, or empties of junk.
        if (r.nextInt(2) == 0) {
          while (hero().inventory.size() < 25) give(8701, 1);
        } else {
          std::erase_if(hero().inventory, [](const HeadlessInventoryEntry& e) { return e.itemClassId == 8701; });
        }
        continue;
      default:
        // Keeps the bag and the purse from growing over ten thousand steps. Emptying the purse
        // also brings back the case of a hero who cannot pay.
        if (hero().inventory.size() > 30) hero().inventory.resize(20);
        if (hero().gold > 50000) hero().gold = 0;
        continue;
    }
    // The account starts from the totals before the step, so a step without a successful or failed
    // forging expects no change at all.
    Ledger expected = before;
    std::int64_t expectedGold = goldBefore;
    auto pay = [&](const ForgeCost& cost) {
      expectedGold -= cost.gold();
      for (const auto& [id, n] : cost.items()) expected[id] -= n;
    };
    const auto results = eventsOf<ForgeCraftResultEvent>(events);
    // One step sends at most one forge request, so a second result would mean that something was
    // answered twice.
    ASSERT_LE(results.size(), 1u) << "step " << step;
    for (const ForgeCraftResultEvent& e : results) {
      ASSERT_EQ(e.actorId, "hero");
      // The conditional yields one of the two counters itself, so the increment lands on the
      // chosen one.
      ++(e.success ? successes : refusals);
      if (e.action == "learn" && e.success) {
        expected[e.recipeItemId] -= 1;
      } else if (e.action == "craft" && e.success) {
        // Direct or from the crucible, only gear group one swords can be paid for here.
        pay(swordCost());
        expected[e.itemClassId] += 1;
      } else if (e.action == "craft" && e.reason == "forge_failed") {
        // A forging that fails on its roll still costs the full price and yields no item. Other
        // refusals match no branch and must leave gold and items untouched.
        pay(swordCost());
      } else if (e.action == "infuse" && e.success) {
        // The infused item must have been a crafted one lying in the bag before the step, since
        // its price was recorded there under its instance id.
        ASSERT_TRUE(e.itemInstanceId && infusionCosts.contains(*e.itemInstanceId)) << "step " << step;
        pay(infusionCosts.at(*e.itemInstanceId));
      }
    }
    // Spending the last unit leaves an entry of 0 behind, while ledger() leaves such classes out,
    // so both sides need the same clean-up before they are compared.
    std::erase_if(expected, [](const auto& kv) { return kv.second == 0; });
    ASSERT_EQ(hero().gold, expectedGold) << "step " << step;
    ASSERT_EQ(ledger(), expected) << "step " << step;
    ASSERT_GE(hero().gold, 0);
  }
  // Without a success the walk would pass by refusing everything, and the payment branches above
  // would have checked nothing.
  EXPECT_GT(successes, 0) << "the walk reaches real forgings";
  EXPECT_GT(refusals, 0);
}


TEST_F(ForgeReliability, NoGoldOrItemAppearsOrVanishesButAsTheHolyForgeStationsAnswer) {
  HeadlessActor& a = w().addActor(HeadlessActor("hero", 100, 92 * 16.0, 97 * 16.0));
  a.accountId = "acct-hero";
  w().syncActorOccupancy("hero");
  const HeadlessNpcSnapshot* goblin = w().npcs.get("salvage_goblin");
  ASSERT_NE(goblin, nullptr);
  // A lasting target for the rune steps, one tile from where the hero stands in the wilds. It is
  // idle, deals no damage and has a billion hit points, so the walk does not depend on a fight.
  // Its entity id is kept before the snapshot is moved away.
  HeadlessMonsterSnapshot target = HeadlessDungeonState::monsterFromBalance(1128, 100, 61, 110);
  const std::int64_t monster = target.entityId = w().nextEntityId++;
  target.hp = target.maxHp = 1'000'000'000;
  target.damage = 0;
  target.aiType = MonsterAiType::idle;
  w().spawnMonster(std::move(target));
  SeededRandom r(4049);
  std::map<std::string, std::int64_t> answered;
  for (int step = 0; step < 10000; ++step) {
    const Ledger before = ledger();
    const std::int64_t goldBefore = hero().gold;
    Ledger expected = before;
    std::int64_t expectedGold = goldBefore;
    std::vector<SimEvent> events;
    // What a cook's match would spend, read from the bag before the step.
    std::optional<HolyForgeRecipeMatch> match;
    std::map<std::int64_t, std::int64_t> rowClasses;
    // Matches refer to bag rows by index, and spending a stack can shift or remove rows. The
    // classes are therefore noted before the request goes out.
    for (std::size_t i = 0; i < hero().inventory.size(); ++i) {
      rowClasses[static_cast<std::int64_t>(i)] = hero().inventory[i].itemClassId;
    }
    // The class to charge when the event itself does not say what was used up. The request cases
    // set it before they submit.
    std::int64_t usedClass = 0;
    bool runeStep = false;
    switch (r.nextInt(10)) {
      case 0:
        stockStations(r);
        continue;
      case 1:
      case 2: {
        HolyForgeCookIntent c = randomCook(r);
        // A third of the cooks aim at a tempering: a piece of armour and as
        // many jewels as its level asks.
        const auto n = static_cast<std::int64_t>(hero().inventory.size());
        std::int64_t piece = -1, jewels = -1;
        for (std::int64_t i = 0; i < n; ++i) {
          const HeadlessInventoryEntry& e = hero().inventory[static_cast<std::size_t>(i)];
          // Takes the first suitable armour and the first stack of jewels, and leaves either at -1
          // if the bag has none.
          if (piece < 0 && (e.itemClassId == 601 || e.itemClassId == 600) && e.enhanceLevel >= 9) piece = i;
          if (jewels < 0 && e.itemClassId == 8504) jewels = i;
        }
        if (r.nextInt(3) == 0 && piece >= 0 && jewels >= 0) {
          c.inventoryIndices = {piece, jewels};
          c.itemInstanceIds = {hero().inventory[static_cast<std::size_t>(piece)].itemInstanceId.value_or(""),
                               hero().inventory[static_cast<std::size_t>(jewels)].itemInstanceId.value_or("")};
          // The number of jewels equals the piece's level, so a level 10 piece asks for 10,
          // whether or not the stack holds that many. The random price quote is cleared below so
          // that it cannot spoil the aimed attempt.
          c.counts = {1, hero().inventory[static_cast<std::size_t>(piece)].enhanceLevel};
          c.expectedGoldCost.reset();
        }
        // Has to run before the submit, while the offering is still in the bag. An offering that
        // cannot be resolved leaves the match empty, and any rite answering it then fails the
        // test.
        if (const auto offering = HolyForgeCookAuthority::resolveIngredients(c, hero())) {
          match = HolyForgeCrucible::match(*offering);
        }
        events = h->submit(c);
        break;
      }
      case 3: {
        const auto n = static_cast<std::int64_t>(hero().inventory.size());
        auto idOf = [&](std::int64_t row) {
          return row >= 0 && row < n && r.nextInt(4) != 0
                     ? hero().inventory[static_cast<std::size_t>(row)].itemInstanceId.value_or("")
                     : randomInstanceId(r);
        };
        // Half the time a real shard into a real piece of gear, else any rows.
        auto rowWhere = [&](auto&& test) {
          for (std::int64_t i = 0; i < n; ++i) {
            if (test(hero().inventory[static_cast<std::size_t>(i)].itemClassId)) return i;
          }
          return randomIndex(r);
        };
        const bool aimed = r.nextInt(2) == 0;
        const std::int64_t shard = aimed ? rowWhere([](std::int64_t c) { return c >= 9600 && c <= 9617; })
                                         : randomIndex(r);
        const std::int64_t target =
            aimed ? rowWhere([](std::int64_t c) { return c == 601 || c == 600 || c == 8700; }) : randomIndex(r);
        ApplyShardIntent apply{"hero", shard, idOf(shard), idOf(target)};
        // Names either an equipment slot or a bag row as the target, not both. The target's
        // instance id is sent in both cases and may belong to a different item.
        if (r.nextInt(4) == 0) {
          apply.targetSlotIndex = 1;
        } else {
          apply.targetInventoryIndex = target;
        }
        events = h->submit(apply);
        break;
      }
      case 4: {
        std::int64_t gem = randomIndex(r);
        std::int64_t piece = randomIndex(r);
        if (r.nextInt(2) == 0) {
          // Aimed: a real gem on a real piece of gear.
          for (std::size_t i = 0; i < hero().inventory.size(); ++i) {
            const std::int64_t c = hero().inventory[i].itemClassId;
            if (c == 8504 || c == 8505) gem = static_cast<std::int64_t>(i);
            if (c == 601 || c == 600 || c == 8700) piece = static_cast<std::int64_t>(i);
          }
        }
        // Read before the submit, because a spent gem may take its row with it. The gem kind is
        // drawn separately below and need not agree with this class.
        usedClass = classAt(gem);
        static const char* kinds[] = {"soul", "blessed", "god", "moon", ""};
        EnhanceItemIntent enhance{"hero", gem, piece, std::nullopt, std::nullopt, std::nullopt, kinds[r.nextInt(5)]};
        if (r.nextInt(5) == 0) {
          enhance.targetInventoryIndex.reset();
          enhance.targetSlotIndex = 1;
        }
        events = h->submit(enhance);
        break;
      }
      case 5: {
        const std::int64_t row = randomIndex(r);
        // The batch id contains the step number, and the salvage answer is later checked against
        // it, so an answer to an earlier request would be noticed.
        events = h->submit(SalvageItemIntent{"hero", row, std::string("b") + std::to_string(step),
                                             r.nextInt(3) == 0 ? std::optional<std::string>(randomInstanceId(r))
                                                               : std::nullopt,
                                             r.nextInt(4) == 0 ? std::optional<std::int64_t>(r.nextInt(12000) - 5)
                                                               : std::nullopt,
                                             r.nextInt(3) == 0});
        break;
      }
      case 6: {
        const std::int64_t ra = randomIndex(r), rb = randomIndex(r);
        HolyForgeLifeRingIntent rings{"hero", ra, rb, randomInstanceId(r), randomInstanceId(r)};
        if (ra >= 0 && rb >= 0 && ra < static_cast<std::int64_t>(hero().inventory.size()) &&
            rb < static_cast<std::int64_t>(hero().inventory.size())) {
          // If both rows exist, their real ids replace the random ones, which makes a valid pair
          // possible. The two rows may still be the same one or hold different classes.
          rings.itemInstanceIdA = hero().inventory[static_cast<std::size_t>(ra)].itemInstanceId.value_or("");
          rings.itemInstanceIdB = hero().inventory[static_cast<std::size_t>(rb)].itemInstanceId.value_or("");
        }
        usedClass = classAt(ra);
        events = h->submit(rings);
        break;
      }
      case 7: {
        static constexpr std::int64_t kRunes[] = {8601, 8602, 8607, 601, -3};
        usedClass = kRunes[r.nextInt(5)];
        runeStep = true;
        UseRuneIntent use{"hero", usedClass};
        // Target, other actor and centre are chosen independently, so a use may name several of
        // them or none. The centre lies within nine tiles of the hero on either axis.
        if (r.nextInt(2) == 0) use.entityId = r.nextInt(4) == 0 ? 424242 : monster;
        if (r.nextInt(3) == 0) use.targetActorId = r.nextInt(2) == 0 ? "hero" : "nobody";
        if (r.nextInt(2) == 0) {
          use.centerTileX = hero().tileX() + r.nextInt(19) - 9;
          use.centerTileY = hero().tileY() + r.nextInt(19) - 9;
        }
        events = h->submit(use);
        break;
      }
      case 8: {
        const std::int64_t where = r.nextInt(4);
        hero().floorId = 100;
        hero().x = (where == 0 ? 92 : where == 1 ? goblin->tileX : 60) * 16.0;
        hero().y = (where == 0 ? 97 : where == 1 ? goblin->tileY - 1 : 110) * 16.0;
        w().syncActorOccupancy("hero");
        if (where == 3) {
          // A full bag: the rings, sigils and potions find no room.
          while (hero().inventory.size() < 25) give(8701, 1);
          continue;
        }
        if (where == 1) events = h->submit(InteractNpcIntent{"hero", goblin->id, "g" + std::to_string(step)});
        break;
      }
      default:
        if (hero().inventory.size() > 24) hero().inventory.resize(16);
        // One pass in eight leaves the hero with 0 hit points until this case comes up again, so
        // the stations also receive requests from a hero in that state.
        hero().hp = r.nextInt(8) == 0 ? 0 : 100;
        continue;
    }
    auto spendMatch = [&] {
      // The assertion leaves only this lambda, which is enough to keep an empty match from being
      // dereferenced, and the failure is still recorded.
      ASSERT_TRUE(match.has_value()) << "step " << step << ": a rite answered an offering that forms none";
      for (const auto& [row, units] : match->consumes) expected[rowClasses.at(row)] -= units;
    };
    for (const SimEvent& event : events) {
      if (const auto* e = event.as<ItemEnhancedEvent>()) {
        ASSERT_EQ(e->actorId, "hero");
        ++answered[e->gemKind];
        // An enhancement reached through the crucible is charged by its match, which lists the
        // rows and units spent. One made directly costs a single unit of the gem noted before the
        // request.
        if (e->gemKind == "high_forge") {
          spendMatch();
        } else {
          expected[usedClass] -= 1;
        }
      } else if (const auto* e = event.as<HolyForgeRiteEvent>()) {
        ++answered[e->rite];
        spendMatch();
        // Binding a sigil only adds an item to what the match spends. Other rites turn one item
        // into another, so the old class goes down by one and the new class up; if both are the
        // same, the two cancel out.
        if (e->rite == "sigilBinding") {
          expected[e->itemClassId] += 1;
        } else {
          expected[e->itemClassIdBefore] -= 1;
          expected[e->itemClassId] += 1;
        }
      } else if (const auto* e = event.as<HolyForgeLifeRingEvent>()) {
        ++answered["rings"];
        // Rings can be joined by a cook or by their own request. A match exists only in the first
        // case and gives the ring's row; otherwise the class noted for the first ring is charged.
        // Two rings are lost either way, and a result is added only on success.
        const std::int64_t ring = match ? rowClasses.at(match->targetIndex) : usedClass;
        expected[ring] -= 2;
        if (e->success) expected[e->resultClassId] += 1;
      } else if (const auto* e = event.as<ItemShardAppliedEvent>()) {
        // A refused shard must cost nothing, so it is neither charged nor counted.
        if (!e->success) continue;
        ++answered["shard"];
        expected[e->shardClassId] -= 1;
        expectedGold -= e->goldSpent;
      } else if (const auto* e = event.as<ItemSalvagedEvent>()) {
        ASSERT_EQ(e->batchId, std::string("b") + std::to_string(step));
        ++answered[e->success ? "salvaged" : "salvage refused"];
        if (!e->success) continue;
        // The consumed stack is charged by the count in the event, and each entry of the grant
        // list adds one unit, so a class listed twice adds two.
        expected[*e->itemClassId] -= e->consumedCount;
        for (const std::int64_t id : e->grantClassIds) expected[id] += 1;
        expectedGold += e->goldGained;
      }
    }
    // A rune answers only once it is spent.
    if (runeStep && !events.empty()) {
      ++answered["rune"];
      expected[usedClass] -= 1;
    }
    std::erase_if(expected, [](const auto& kv) { return kv.second == 0; });
    ASSERT_EQ(hero().gold, expectedGold) << "step " << step;
    ASSERT_EQ(ledger(), expected) << "step " << step;
  }
  // A kind that was not answered reads as 0 from the map and fails here, so a walk that stops
  // reaching one of these stations is noticed even if its account balances.
  for (const char* kind : {"high_forge", "soul", "blessed", "shard", "salvaged", "salvage refused", "rune", "rings"}) {
    EXPECT_GT(answered[kind], 0) << kind << " is reached by the walk";
  }
}

}  // namespace
}  // namespace quill::sim
