/*
 * Builds the fixed item-for-item trades that NPCs offer and carries them out against an actor's
 * bag. The lantern and priest tables and the exchange desks all yield NpcTrade records, which
 * NpcTradeCatalog::byId gathers into one map by trade id. A desk's dialogue choices carry the same
 * ids, and installIntoStory hands the story code both the desk graphs and a rule that leads to
 * NpcTradeAuthority::apply. There the id is looked up, the request is checked, and only then are
 * items swapped and flags raised. The desk lists are built once and stay put, while the trade map
 * is built anew when an item name changes.
 */
#include "sim/economy/npc_trade.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "imports/item_catalog.h"
#include "sim/core/text.h"
#include "sim/items/inventory_snapshots.h"
#include "sim/progression/outfit_achievement_authority.h"
#include "sim/protocol/messages_items.h"
#include "sim/protocol/messages_quest.h"
#include "sim/quests/quest_master_utility_authority.h"
#include "sim/quests/story_authority.h"
#include "sim/world/headless_actor.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

using Counts = std::vector<std::pair<std::int64_t, std::int64_t>>;

constexpr std::int64_t kWispCandle = 11450;

struct MaterialLand {
  std::string_view npcId;
  std::string_view name;
};
// The position in this table is the landIndex of materialItem and essenceItem, so reordering the
// rows would give each NPC another land's items.
constexpr std::array<MaterialLand, 3> kMaterialLands{{
    {"material_factor_quill_watch", "Quill Watch"},
    {"material_factor_waset", "Kemet"},
    {"material_factor_kaldvik", "Niflheim"},
}};

// Fallback names for the ids that materialItem and essenceItem produce for three lands and three
// tiers. Neither formula yields 10010, hence the gap.
constexpr std::array<std::pair<std::int64_t, std::string_view>, 18> kMaterialNames{{
    {10001, "Quill Ore"},
    {10002, "Cinder Ore"},
    {10003, "Heartfire Ore"},
    {10004, "Gold Dust"},
    {10005, "Sunstone"},
    {10006, "Solar Diamond"},
    {10007, "Rimehide Scrap"},
    {10008, "Rimehide"},
    {10009, "Jotun Rimehide"},
    {10011, "Faint Quill Essence"},
    {10012, "Quill Essence"},
    {10013, "Blazing Quill Essence"},
    {10014, "Faint Solar Essence"},
    {10015, "Solar Essence"},
    {10016, "Radiant Solar Essence"},
    {10017, "Faint Rime Essence"},
    {10018, "Rime Essence"},
    {10019, "Glacial Rime Essence"},
}};

constexpr std::array<std::string_view, 4> kRuneDeskNpcIds{"rune_trader_quill_watch", "rune_trader_waset",
                                                          "rune_trader_kaldvik", "rune_trader_vozavuzovo"};

// Fire, ice, earth, blood, death, lightning.
constexpr std::array<std::pair<std::int64_t, std::string_view>, 6> kRunes{{
    {8601, "Fire Rune"},
    {8602, "Ice Rune"},
    {8603, "Earth Rune"},
    {8604, "Blood Rune"},
    {8605, "Death Rune"},
    {8606, "Lightning Rune"},
}};

// Lands count from 0 and tiers from 1, with three ids in a row for each land: land 1, tier 2 gives
// 10000 + 3 + 2 = 10005, the Sunstone. A tier outside 1 to 3 would land on a neighbour's id, as
// land 1, tier 0 gives 10003, which is land 0, tier 3.
std::int64_t materialItem(std::int64_t landIndex, std::int64_t tier) {
  return 10000 + 3 * landIndex + tier;
}

// Same layout as materialItem, ten ids higher: land 2, tier 1 gives 10010 + 6 + 1 = 10017, the
// Faint Rime Essence.
std::int64_t essenceItem(std::int64_t landIndex, std::int64_t tier) {
  return 10010 + 3 * landIndex + tier;
}

// Both kinds of lantern trade are bound to the event. A carving also gets a done flag, which makes
// apply accept it once per actor, and counts toward the outfit statistic; the other trades can be
// repeated.
NpcTrade lanternTrade(std::string id, std::int64_t candles, std::int64_t item, std::int64_t count,
                      std::string needText, std::string doneText, bool carving, std::string required) {
  NpcTrade t;
  t.id = std::move(id);
  t.npcId = "lamplighter_echo";
  t.give = {{kWispCandle, candles}};
  t.get = {{item, count}};
  t.needText = std::move(needText);
  t.doneText = std::move(doneText);
  t.eventId = "lantern_night";
  if (carving) {
    // The flag ends in the item id, for example "event.lantern_night.carved.11451".
    // lanternNightTrades spells the same prefix for its prerequisites, so the two must change
    // together.
    t.doneFlag = "event.lantern_night.carved." + std::to_string(item);
    t.outfitStat = OutfitStat::lanternsCarved;
  }
  // An empty string means no prerequisite; pushing it would make apply ask for a flag with an
  // empty name.
  if (!required.empty()) t.requiredFlags.push_back(std::move(required));
  return t;
}

// Four of one item for one of another. The bulk flag stays false, so apply takes these one at a
// time.
NpcTrade priestExchange(std::string id, std::int64_t give, std::int64_t get, std::string needText) {
  NpcTrade t;
  t.id = std::move(id);
  t.npcId = "ipuwer";
  t.give = {{give, 4}};
  t.get = {{get, 1}};
  t.needText = std::move(needText);
  t.doneText = "Ipuwer weighs them, sighs, and makes the trade.";
  return t;
}

// The three carvings form a chain: each one after the first requires the done flag of the one
// before, so all three cost 15 + 30 + 60 = 105 candles. The texts spell out the prices, so a
// changed candle count needs its text changed too.
std::vector<NpcTrade> lanternNightTrades() {
  const std::string carved = "event.lantern_night.carved.";
  return {
      lanternTrade("lantern_night.carve_grinning", 15, 11451, 1, "The echo needs 15 Wisp Candles for this lantern.",
                   "You carved a Grinning Hollow Lantern.", true, ""),
      lanternTrade("lantern_night.carve_weeping", 30, 11452, 1, "The echo needs 30 Wisp Candles for this lantern.",
                   "You carved a Weeping Hollow Lantern.", true, carved + "11451"),
      lanternTrade("lantern_night.carve_hollow_king", 60, 11453, 1, "The echo needs 60 Wisp Candles for this lantern.",
                   "You carved the Hollow King's Lantern.", true, carved + "11452"),
      lanternTrade("lantern_night.health_potions", 5, 290, 10, "The echo needs 5 Wisp Candles.",
                   "The echo gives you 10 Greater Health Potions.", false, ""),
      lanternTrade("lantern_night.mana_potions", 5, 291, 10, "The echo needs 5 Wisp Candles.",
                   "The echo gives you 10 Greater Mana Potions.", false, ""),
      lanternTrade("lantern_night.life_ring", 10, 523, 1, "The echo needs 10 Wisp Candles.",
                   "The echo gives you a Life Ring.", false, ""),
  };
}

// The first exchange yields the item the other three take, so one of the last three rewards costs
// 4 fangs, or 16 jars from the start. apply passes these ids to the quest master's exchange gate.
std::vector<NpcTrade> priestExchanges() {
  return {
      priestExchange("qm_exchange_jars_for_fang", 9763, 9764, "You need 4 Canopic Jars."),
      priestExchange("qm_exchange_fangs_for_feather", 9764, 9765, "You need 4 Lioness Fangs."),
      priestExchange("qm_exchange_fangs_for_djed", 9764, 9766, "You need 4 Lioness Fangs."),
      priestExchange("qm_exchange_fangs_for_ankh", 9764, 9767, "You need 4 Lioness Fangs."),
  };
}

// The search resumes behind the inserted text, so a replacement that contains the placeholder is
// not expanded again. The placeholder must not be empty, or the loop would never end.
void replaceAll(std::string& text, std::string_view what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// Adds up all stacks of the class. It matches rows by class id alone, just as take does, so a
// count that passes here can be taken in full.
std::int64_t heldCount(const HeadlessActor& actor, std::int64_t itemClassId) {
  std::int64_t n = 0;
  for (const HeadlessInventoryEntry& row : actor.inventory) {
    if (row.itemClassId == itemClassId) n += row.count;
  }
  return n;
}

// From the last rows first, so the stacks the player sorted to the front stay.
void take(std::vector<HeadlessInventoryEntry>& bag, std::int64_t itemClassId, std::int64_t count) {
  std::int64_t wanted = count;
  // The index is lowered before the body runs, so erasing row i leaves the rows still to visit in
  // place. With stacks of 5 and 2 and 6 wanted, the last row gives 2 and is erased, then the first
  // gives 4 and keeps 1.
  for (std::size_t i = bag.size(); i-- > 0 && wanted > 0;) {
    if (bag[i].itemClassId != itemClassId) continue;
    const std::int64_t taken = std::min(bag[i].count, wanted);
    bag[i].count -= taken;
    wanted -= taken;
    if (bag[i].count < 1) bag.erase(bag.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// Multiplies the per-unit counts: 3 ores at quantity 5 become 15. apply limits the quantity first,
// which keeps the products small.
Counts scaled(const Counts& counts, std::int64_t quantity) {
  Counts out = counts;
  for (auto& [item, count] : out) count *= quantity;
  return out;
}

// An event with text but no flags set or cleared, used for refusals the player should read.
SimEvent message(const std::string& actorId, std::string text) {
  return SimEvent(StoryFlagsEvent{actorId, {}, {}, std::move(text), std::nullopt});
}

std::vector<SimEvent> applyFromStory(HeadlessDungeonState& world, const std::string& actorId,
                                     const std::string& npcId, std::int64_t times, const std::string& tradeId) {
  return NpcTradeAuthority::apply(world, actorId, npcId, times, tradeId);
}

}  // namespace

// A trade bound to an event counts as over when there is no function to ask.
bool NpcTrade::isAvailable(const std::function<bool(const std::string& eventId)>& eventActive) const {
  if (!eventId) return true;
  return eventActive != nullptr && eventActive(*eventId);
}

std::string NpcTrade::textFor(std::string_view text, std::int64_t quantity) const {
  std::string out(text);
  replaceAll(out, "{cost}", std::to_string(give.empty() ? 0 : quantity * give.front().second));
  replaceAll(out, "{reward}", std::to_string(get.empty() ? 0 : quantity * get.front().second));
  return out;
}

// A catalog name that trims to nothing counts as missing. The catalog is asked at each call, so
// the answer can change while the program runs; NpcTradeCatalog::byId compares these results to
// notice that.
std::string ExchangeDesk::nameOf(std::int64_t itemClassId) const {
  // The bag shows the catalog's name; the desk says the same, so the player
  // finds in the bag what the desk asks for.
  if (const ItemData* item = ItemImport::byId(itemClassId); item != nullptr && !trimAscii(item->name).empty()) {
    return std::string(trimAscii(item->name));
  }
  for (const auto& [id, name] : itemNames) {
    if (id == itemClassId) return name;
  }
  return "item " + std::to_string(itemClassId);
}

// The NPC id is part of the key because the rune desks all offer the same swaps, as in
// "exchange.rune_trader_waset.8601.8602". trades and graph both call this, which keeps each
// dialogue effect pointing at an existing trade.
std::string ExchangeDesk::tradeIdFor(std::int64_t giveItemId, std::int64_t getItemId) const {
  return "exchange." + npcId + "." + std::to_string(giveItemId) + "." + std::to_string(getItemId);
}

// Serves as the menu choice's id and as the key of the node it opens, so the two agree.
std::string ExchangeDesk::nodeIdFor(std::int64_t giveItemId) {
  return "give_" + std::to_string(giveItemId);
}

std::string ExchangeDesk::choiceIdFor(std::int64_t getItemId) {
  return "get_" + std::to_string(getItemId);
}

// One trade for each pair of given and received item: a material desk has 6 offers with 2 rewards,
// so 12 trades, and a rune desk 6 with 5, so 30.
std::vector<NpcTrade> ExchangeDesk::trades() const {
  std::vector<NpcTrade> out;
  for (const ExchangeOffer& offer : offers) {
    const std::string giveName = nameOf(offer.giveItemId);
    for (const std::int64_t get : offer.getItemIds) {
      NpcTrade t;
      t.id = tradeIdFor(offer.giveItemId, get);
      t.npcId = npcId;
      t.give = {{offer.giveItemId, costCount}};
      t.get = {{get, 1}};
      // The item name is fixed here, but "{cost}" stays in the text until textFor knows the
      // quantity.
      t.needText = "You need {cost} " + giveName + ".";
      t.doneText = "You trade {cost} " + giveName + " for {reward} " + nameOf(get) + ".";
      t.bulk = true;
      out.push_back(std::move(t));
    }
  }
  return out;
}

// Two levels: a menu with one choice per item to give, and for each of those a node listing what
// can be had for it.
DialogueGraph ExchangeDesk::graph() const {
  DialogueGraph g;
  g.alwaysTalk = false;
  g.entries.push_back(DialogueEntry{"menu", {}});
  DialogueNode menu;
  menu.key = "menu";
  menu.text = summary;
  for (const ExchangeOffer& offer : offers) {
    DialogueChoice c;
    c.id = nodeIdFor(offer.giveItemId);
    c.label = nameOf(offer.giveItemId);
    c.next = c.id;
    menu.choices.push_back(std::move(c));
  }
  g.nodes.insert_or_assign("menu", std::move(menu));
  for (const ExchangeOffer& offer : offers) {
    DialogueNode node;
    node.key = nodeIdFor(offer.giveItemId);
    node.text = nameOf(offer.giveItemId);
    for (const std::int64_t get : offer.getItemIds) {
      DialogueChoice c;
      c.id = choiceIdFor(get);
      c.label = nameOf(get);
      // The choice leads back to its own node, so the player can trade again from the same list.
      c.next = node.key;
      c.effects.push_back(DialogueEffect{DialogueEffectKind::trade, tradeIdFor(offer.giveItemId, get)});
      node.choices.push_back(std::move(c));
    }
    // The key is copied because the node is moved in the next call and must keep its own key.
    std::string key = node.key;
    g.nodes.insert_or_assign(std::move(key), std::move(node));
  }
  return g;
}

// An index out of range is clamped to the nearest land, so 7 gives the desk of land 2.
ExchangeDesk MaterialExchange::deskOf(std::int64_t landIndex) {
  const auto lands = static_cast<std::int64_t>(kMaterialLands.size());
  const std::int64_t own = std::clamp<std::int64_t>(landIndex, 0, lands - 1);
  ExchangeDesk desk;
  desk.npcId = std::string(kMaterialLands[static_cast<std::size_t>(own)].npcId);
  desk.costCount = 3;
  std::string others;
  for (std::int64_t i = 0; i < lands; ++i) {
    if (i == own) continue;
    if (!others.empty()) others += " or ";
    others += kMaterialLands[static_cast<std::size_t>(i)].name;
  }
  desk.summary = std::to_string(desk.costCount) + " forge materials of " +
                 std::string(kMaterialLands[static_cast<std::size_t>(own)].name) +
                 " for 1 of the same tier from " + others;
  // Materials come first, then essences, each by tier. For land 0 the first offer gives 10001 for
  // 10004 or 10007, the same tier in the other lands.
  for (const auto item : {&materialItem, &essenceItem}) {
    for (std::int64_t tier = 1; tier <= 3; ++tier) {
      ExchangeOffer offer{.giveItemId = item(own, tier), .getItemIds = {}};
      for (std::int64_t i = 0; i < lands; ++i) {
        if (i != own) offer.getItemIds.push_back(item(i, tier));
      }
      desk.offers.push_back(std::move(offer));
    }
  }
  // The names of all lands are needed, since the rewards belong to the other two.
  for (const auto& [id, name] : kMaterialNames) desk.itemNames.emplace_back(id, std::string(name));
  return desk;
}

const std::vector<ExchangeDesk>& MaterialExchange::desks() {
  static const std::vector<ExchangeDesk> kDesks = [] {
    std::vector<ExchangeDesk> out;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(kMaterialLands.size()); ++i) out.push_back(deskOf(i));
    return out;
  }();
  return kDesks;
}

ExchangeDesk RuneExchange::deskOf(std::string_view npcId) {
  ExchangeDesk desk;
  desk.npcId = std::string(npcId);
  desk.summary = "3 runes of one element for 1 of another";
  desk.costCount = 3;
  for (const auto& [give, giveName] : kRunes) {
    ExchangeOffer offer{.giveItemId = give, .getItemIds = {}};
    for (const auto& [get, getName] : kRunes) {
      if (get != give) offer.getItemIds.push_back(get);
    }
    desk.offers.push_back(std::move(offer));
    desk.itemNames.emplace_back(give, std::string(giveName));
  }
  return desk;
}

const std::vector<ExchangeDesk>& RuneExchange::desks() {
  static const std::vector<ExchangeDesk> kDesks = [] {
    std::vector<ExchangeDesk> out;
    for (const std::string_view id : kRuneDeskNpcIds) out.push_back(deskOf(id));
    return out;
  }();
  return kDesks;
}

// Holds copies of both lists, built on first use and not changed afterwards, so the pointers from
// deskFor and deskNamedItems stay valid.
const std::vector<ExchangeDesk>& NpcExchange::desks() {
  static const std::vector<ExchangeDesk> kDesks = [] {
    std::vector<ExchangeDesk> out = MaterialExchange::desks();
    for (const ExchangeDesk& d : RuneExchange::desks()) out.push_back(d);
    return out;
  }();
  return kDesks;
}

const ExchangeDesk* NpcExchange::deskFor(std::string_view npcId) {
  for (const ExchangeDesk& d : desks()) {
    if (d.npcId == npcId) return &d;
  }
  return nullptr;
}

std::vector<NpcTrade> NpcExchange::trades() {
  std::vector<NpcTrade> out;
  for (const ExchangeDesk& d : desks()) {
    for (NpcTrade& t : d.trades()) out.push_back(std::move(t));
  }
  return out;
}

std::vector<std::pair<std::string, DialogueGraph>> NpcExchange::graphs() {
  std::vector<std::pair<std::string, DialogueGraph>> out;
  for (const ExchangeDesk& d : desks()) out.emplace_back(d.npcId, d.graph());
  return out;
}

// Only function pointers are handed over; no graph or trade is built at this point.
void NpcExchange::installIntoStory() {
  StoryAuthority::installTradeRule(&applyFromStory);
  DialogueCatalog::installBuiltInGraphs(&NpcExchange::graphs);
}

namespace {

// Every item a desk names, once, with a desk that names it: the desks that
// share an item name it alike.
std::vector<std::pair<const ExchangeDesk*, std::int64_t>> deskNamedItems() {
  // Comes to 24 entries: 18 forge items and 6 runes.
  std::vector<std::pair<const ExchangeDesk*, std::int64_t>> out;
  const auto add = [&](const ExchangeDesk& desk, std::int64_t id) {
    const bool known = std::any_of(out.begin(), out.end(), [id](const auto& e) { return e.second == id; });
    if (!known) out.emplace_back(&desk, id);
  };
  for (const ExchangeDesk& desk : NpcExchange::desks()) {
    for (const ExchangeOffer& offer : desk.offers) {
      add(desk, offer.giveItemId);
      for (const std::int64_t get : offer.getItemIds) add(desk, get);
    }
  }
  return out;
}

// One generation of the trade map, with the desk names it was built from, in the order of
// deskNamedItems.
struct TradeBuild {
  std::vector<std::string> deskNames;
  OrderedMap<std::string, NpcTrade> trades;
};

}  // namespace

const OrderedMap<std::string, NpcTrade>& NpcTradeCatalog::byId() {
  // The desks' texts name their items as the item catalogue does, and the
  // catalogue may load (or a pack be swapped) after the first trade was read:
  // the names are looked up at every call and the trades built again when
  // one differs. A build once handed out is kept, so a trade a caller still
  // holds stays valid.
  static const std::vector<std::pair<const ExchangeDesk*, std::int64_t>> kNamed = deskNamedItems();
  static std::mutex guard;
  // Held by pointer so that a growing vector moves only the pointers and references to older maps
  // stay good.
  static std::vector<std::unique_ptr<const TradeBuild>> builds;
  std::vector<std::string> names;
  names.reserve(kNamed.size());
  for (const auto& [desk, id] : kNamed) names.push_back(desk->nameOf(id));
  const std::lock_guard<std::mutex> lock(guard);
  // Builds on the first call, and later only when a name differs from the latest generation.
  if (builds.empty() || builds.back()->deskNames != names) {
    auto build = std::make_unique<TradeBuild>();
    build->deskNames = std::move(names);
    for (std::vector<NpcTrade> group : {lanternNightTrades(), priestExchanges(), NpcExchange::trades()}) {
      for (NpcTrade& t : group) {
        std::string id = t.id;
        build->trades.insert_or_assign(std::move(id), std::move(t));
      }
    }
    builds.push_back(std::move(build));
  }
  return builds.back()->trades;
}

const NpcTrade* NpcTradeCatalog::trade(std::string_view id) {
  return byId().get(std::string(id));
}

// Asking for a done flag here lets apply dereference it without a check. The three carvings
// qualify.
std::vector<const NpcTrade*> NpcTradeCatalog::countingToward() {
  std::vector<const NpcTrade*> out;
  for (const auto& [id, t] : byId()) {
    if (t.outfitStat == OutfitStat::lanternsCarved && t.doneFlag) out.push_back(&t);
  }
  return out;
}

// Every check except the one for bag space comes before the first change to the actor, and a
// failed space check restores the bag, so a refused trade leaves the bag and flags as they were.
std::vector<SimEvent> NpcTradeAuthority::apply(HeadlessDungeonState& world, const std::string& actorId,
                                               const std::string& npcId, std::int64_t quantity,
                                               const std::string& tradeId) {
  HeadlessActor* a = world.actorState(actorId);
  const NpcTrade* trade = NpcTradeCatalog::trade(tradeId);
  if (a == nullptr || trade == nullptr) return {};
  // The trade must belong to the NPC addressed, so an id from another NPC's list does nothing.
  if (trade->npcId != npcId) return {};
  // Zero and negative quantities fail both halves. A desk trade may go up to 999, which at 3 per
  // unit costs 2997 items.
  const bool quantityFits = quantity == 1 || (trade->bulk && quantity >= 2 && quantity <= kMaxBulkQuantity);
  if (!quantityFits) return {};
  const Counts cost = scaled(trade->give, quantity);
  const Counts reward = scaled(trade->get, quantity);
  if (!trade->isAvailable(world.seasonalEventActive)) return {message(a->id, kSeasonOverMessage)};
  const std::optional<QuestMasterExchangeGate> gate =
      QuestMasterUtilityAuthority::exchangeGate(world, *a, trade->id, npcId);
  if (gate && gate->refusal) return {message(a->id, *gate->refusal)};
  for (const std::string& flag : trade->requiredFlags) {
    if (!a->storyFlag(flag)) return {};
  }
  if (trade->doneFlag && a->storyFlag(*trade->doneFlag)) return {};
  // Every cost is checked before any is taken, and the message names the full amount for the
  // quantity asked.
  for (const auto& [item, count] : cost) {
    if (heldCount(*a, item) < count) return {message(a->id, trade->textFor(trade->needText, quantity))};
  }
  // The cost is taken before the space check because emptied rows can make room for the reward.
  // The saved copy undoes this if the reward still does not fit.
  const std::vector<HeadlessInventoryEntry> saved = a->inventory;
  for (const auto& [item, count] : cost) take(a->inventory, item, count);
  if (!world.canFitRewardQuantities(a->id, reward)) {
    a->inventory = saved;
    return {message(a->id, kBagFullMessage)};
  }
  for (const auto& [item, count] : reward) world.grantItemToActor(a->id, item, count);

  std::vector<std::string> set;
  std::vector<std::string> cleared;
  // Sets the flag on the actor and notes it for the event, so both report the same change.
  const auto raise = [&](const std::string& flag) {
    a->storyFlags.insert_or_assign(flag, true);
    set.push_back(flag);
  };
  // Must come before the count further down, which reads the done flags and has to include this
  // trade.
  if (trade->doneFlag) raise(*trade->doneFlag);
  if (gate) {
    raise(gate->flag);
    for (const std::string& flag : gate->staleFlags) {
      a->storyFlags.erase(flag);
      cleared.push_back(flag);
    }
  }
  // The statistic is given the total counted from the flags, not a step of one: after the second
  // carving it receives 2.
  if (trade->outfitStat) {
    const std::vector<const NpcTrade*> counting = NpcTradeCatalog::countingToward();
    const auto done = std::count_if(counting.begin(), counting.end(),
                                    [&](const NpcTrade* t) { return a->storyFlag(*t->doneFlag); });
    OutfitAchievementAuthority::raise(world, a->id, *trade->outfitStat, static_cast<std::int64_t>(done));
  }
  // With a gate the text is used as written, without filling placeholders, and the gate's note is
  // added.
  std::string text = gate ? trade->doneText + " " + gate->note : trade->textFor(trade->doneText, quantity);
  std::vector<SimEvent> out;
  out.emplace_back(StoryFlagsEvent{a->id, std::move(set), std::move(cleared), std::move(text), std::nullopt});
  // Made after all changes, so it describes the bag as the trade left it.
  out.emplace_back(equipmentChangedEventFor(a->id, *a));
  return out;
}

}  // namespace quill::sim
