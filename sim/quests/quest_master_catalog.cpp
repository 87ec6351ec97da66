/*
 * Builds one constant table of quest masters and answers questions over it: who stands near a
 * tile, which passage a flag or chapter belongs to, and how far a player has come with a master.
 * QuestMasterCatalog::all builds the table on first use from kRows plus the per-master extras in
 * buildTable, and PassageCatalog::all then copies the passages out of it. The lookups scan these
 * two vectors in table order and return pointers into them, or null when nothing matches.
 * PassageFlags and QuestMasterRanks combine the table with a player's quest log and story flags;
 * they only compute a result, so storing earned flags is left to the caller.
 */
#include "sim/quests/quest_master_catalog.h"

#include <algorithm>
#include <cstdlib>

#include "sim/map/floor_ids.h"
#include "sim/map/level_gates.h"
#include "sim/npc/npc_catalog.h"

namespace quill::sim {
namespace {

using K = QuestMasterUtilityKind;

// Indexed by the enum's numeric value, so the order must match the declaration of
// QuestMasterUtilityKind exactly: "cache" is 0 and "gamble" is 8. Inserting a kind in the middle
// of one list but not the other would shift the names after it.
constexpr std::array<std::string_view, 9> kUtilityNames = {"cache",    "salvage", "supply", "whisper", "sense",
                                                           "exchange", "waygate", "respec", "gamble"};

// The plain part of a master that each one has, kept as C strings so the table can be constexpr.
// Rows are filled by position, so the field order here is the column order of kRows; swapping two
// fields of the same type would compile and silently mix up the data.
struct Row {
  const char* npcId;
  const char* landId;
  const char* mainGiverId;
  const char* band;
  std::int64_t floorId, tileX, tileY;
  // One service per master. A gamble table comes on top of it through the gamble field set in
  // buildTable, which is how grizzle_ashtooth offers both salvage and gambling.
  K utility;
  std::int64_t returnLevel;
  // The quest that lifts a player from stranger to met. It may also be another master's handoff:
  // qm_nib_digging_from_below is the handoff of nib_greywhisker and the met quest of
  // grizzle_ashtooth, so finishing it counts with both.
  const char* met;
  const char* handoff;
  const char* sworn1;
  const char* sworn2;
};

// The table's order is every lookup's order. The fourth land's masters
// belong to "vozavuzovo", the id the land registry knows.
constexpr std::array<Row, 18> kRows = {{
    {"nib_greywhisker", "mainland", "dezodu", "G1-G2", -1, 125, 64, K::sense, 0, "qm_nib_a_talking_rat",
     "qm_nib_digging_from_below", "qm_nib_the_crumb_trail", "qm_nib_the_kings_larder"},
    {"grizzle_ashtooth", "mainland", "dezodu", "G2-G3", -1, 135, 161, K::salvage, 0, "qm_nib_digging_from_below",
     "qm_grizzle_tell_the_captain", "qm_grizzle_ashes_of_the_flame", "qm_grizzle_who_taught_them_fire"},
    {"wren_halloway", "mainland", "dezodu", "G4-G5", -2, 143, 24, K::cache, 0, "qm_wren_the_second_survey",
     "qm_wren_newer_than_eleven_winters", "qm_wren_brannocs_margins", "qm_wren_ink_and_silk"},
    {"maelis_of_the_tide", "mainland", "dezodu", "G6", -3, 108, 106, K::respec, 0, "qm_maelis_under_a_white_shell",
     "qm_maelis_what_the_tide_carries", "qm_maelis_the_pearl_count", "qm_maelis_what_the_tide_saw"},
    {"moss_sporewarden", "mainland", "dezodu", "G7-G9", -4, 16, 133, K::waygate, 0, "qm_moss_no_mouth",
     "qm_moss_the_cold_light", "qm_moss_where_the_lantern_fell", "qm_moss_what_the_colony_keeps"},
    {"meritamun", "kemet", "neferkhet", "G4-G5", -101, 114, 38, K::cache, 60, "qm_meritamun_the_painter",
     "qm_meritamun_facing_down", "qm_meritamun_paint_them_upright", "qm_meritamun_a_jar_for_hapi"},
    {"inpu_the_lesser", "kemet", "neferkhet", "G6", 201, 156, 33, K::respec, 150, "qm_inpu_the_one_who_is_weighed",
     "qm_inpu_word_to_the_keeper", "qm_inpu_the_feather_and_the_fang", "qm_inpu_my_fathers_leash"},
    {"nebet", "kemet", "neferkhet", "G7", -102, 46, 91, K::waygate, 200, "qm_nebet_the_last_fledgling",
     "qm_nebet_tell_her_i_flew", "qm_nebet_nest_of_ash", "qm_nebet_teach_me_the_sun"},
    {"ipuwer", "kemet", "neferkhet", "G8-G9", -102, 150, 166, K::exchange, 250, "qm_ipuwer_the_priest_who_stayed",
     "qm_ipuwer_the_scales_still_balance", "qm_ipuwer_senmuts_other_letter", "qm_ipuwer_the_blue_lamp"},
    {"ratatosk", "niflheim", "sigrid", "G1-G3", -201, 166, 135, K::whisper, 0, "qm_ratatosk_gossip_of_the_roots",
     "qm_ratatosk_tell_the_volva", "qm_ratatosk_rumour_run", "qm_ratatosk_hornbacks_tusk"},
    {"hrafna_the_oathkept", "niflheim", "sigrid", "G4-G5", -201, 42, 36, K::cache, 60, "qm_hrafna_the_oathkept",
     "qm_hrafna_the_dead_are_restless", "qm_hrafna_the_raven_shield", "qm_hrafna_coin_for_the_ferry"},
    {"thorvald_half_hand", "niflheim", "sigrid", "G6-G7", 302, 72, 91, K::respec, 200, "qm_thorvald_half_hand",
     "qm_thorvald_a_boy_who_sang", "qm_thorvald_the_endless_feast", "qm_thorvald_eiriks_first_sword"},
    {"modgud", "niflheim", "sigrid", "G8-G9", -202, 100, 164, K::waygate, 250, "qm_modgud_warden_of_the_bridge",
     "qm_modgud_not_on_the_list", "qm_modgud_the_toll_of_gold", "qm_modgud_the_list"},
    {"quartermaster_penhallow", "vozavuzovo", "brannoc", "10c-10e", -302, 138, 99, K::cache, 425,
     "qm_penhallow_the_quartermaster", "qm_penhallow_the_roll_is_short", "qm_penhallow_the_ration_roll",
     "qm_penhallow_the_centurions_due"},
    {"sister_agathe", "vozavuzovo", "brannoc", "10d-11a", 402, 156, 46, K::sense, 450, "qm_agathe_the_last_nun",
     "qm_agathe_the_ledger_is_in_the_abbey", "qm_agathe_ring_the_bell_backwards", "qm_agathe_the_choirs_names"},
    {"wick", "vozavuzovo", "brannoc", "11a-11b", -303, 83, 148, K::respec, 475, "qm_wick_a_small_light",
     "qm_wick_the_names_are_lit", "qm_wick_find_my_bearer", "qm_wick_a_light_for_the_nameless"},
    {"corvin", "vozavuzovo", "brannoc", "11b-11e", 404, 67, 141, K::whisper, 500, "qm_corvin_the_kennel_keeper",
     "qm_corvin_he_rides_tonight", "qm_corvin_the_pale_riders_saddle", "qm_corvin_the_kennel_boy"},
    {"the_unnamed_adept", "vozavuzovo", "brannoc", "11c-11e", -304, 79, 140, K::waygate, 550, "qm_adept_the_blank_page",
     "qm_adept_a_key_for_the_court", "qm_adept_a_name_to_borrow", "qm_adept_what_he_ate"},
}};

// Fills PassageEntry by position, so the argument order has to follow the struct's declaration.
// The area is x1, y1, x2, y2.
PassageEntry passage(std::string id, std::string title, std::string npcId, std::int64_t floorId, std::string chapter,
                     std::vector<std::string> also, std::vector<std::int64_t> openFloors,
                     std::array<std::int64_t, 4> area) {
  return PassageEntry{std::move(id),      std::move(title), std::move(npcId),      floorId,
                      std::move(chapter), std::move(also),  std::move(openFloors), area};
}

// Works in two passes: first each row becomes an entry, then the optional extras are attached by
// npc id. The second pass must not add entries to the vector, because row hands out references
// into it.
std::vector<QuestMasterEntry> buildTable() {
  std::vector<QuestMasterEntry> out;
  for (const Row& r : kRows) {
    QuestMasterEntry e;
    e.npcId = r.npcId;
    e.landId = r.landId;
    e.mainGiverId = r.mainGiverId;
    e.band = r.band;
    e.floorId = r.floorId;
    e.tileX = r.tileX;
    e.tileY = r.tileY;
    e.utility = r.utility;
    e.returnLevel = r.returnLevel;
    e.metQuestId = r.met;
    e.handoffQuestId = r.handoff;
    e.swornQuestIds = {r.sworn1, r.sworn2};
    out.push_back(std::move(e));
  }
  // The id must be one of kRows, since the search result is dereferenced without a test. Renaming
  // a master in the table means renaming it in the lines below too.
  auto row = [&](std::string_view id) -> QuestMasterEntry& {
    return *std::find_if(out.begin(), out.end(), [&](const QuestMasterEntry& e) { return e.npcId == id; });
  };
  row("nib_greywhisker").senseFloorIds = {-2};
  row("grizzle_ashtooth").gamble = GambleSpec{25000, 3, 25, {288, 289}};
  row("wren_halloway").cacheTile = {{142, 25}};
  row("moss_sporewarden").waygate = WaygateSpec{"Mycelium", 400, -5, 156, 29, 300, std::nullopt};
  // The passage repeats its master's npc id because PassageCatalog copies it out on its own, and
  // sealedMessage finds the keeper's name through that copy. Either of two chapters earns this
  // passage: its main one, or quill_volvas_account from the additional list.
  row("moss_sporewarden").passage =
      passage("warp_rift", "the Warp Rift", "moss_sporewarden", -4, "qm_moss_the_blight_below",
              {"quill_volvas_account"}, {-5}, {154, 124, 199, 199});
  row("meritamun").cacheTile = {{113, 39}};
  row("inpu_the_lesser").gamble = GambleSpec{250000, 6, 150, {290, 291}};
  row("nebet").waygate = WaygateSpec{"Night Flight", 250, std::nullopt, 0, 0, 0, std::nullopt};
  row("ipuwer").passage = passage("door_of_judgment", "the Door of Judgment", "ipuwer", -102,
                                  "qm_ipuwer_the_count_of_the_judged", {}, {-103}, {140, 173, 160, 199});
  // Each pair is a floor id followed by a creature id, the order in which whisperLines unpacks
  // them. Their order here is also the order of the lines the player reads.
  row("ratatosk").whisperSpawns = {{300, 1353}, {300, 1358}, {300, 1363}, {300, 1369}};
  row("ratatosk").whisperAltarCreatureIds = {1493, 1494, 1495};
  row("hrafna_the_oathkept").cacheTile = {{41, 37}};
  row("thorvald_half_hand").gamble = GambleSpec{400000, 7, 200, {290, 291}};
  row("modgud").waygate = WaygateSpec{"Bridgefall", 400, -203, 100, 187, 300, -202};
  row("modgud").passage = passage("gjallar_bridge", "the Gjallar Bridge", "modgud", -202, "qm_modgud_name_and_lineage",
                                  {}, {-203}, {90, 173, 110, 199});
  row("quartermaster_penhallow").cacheTile = {{137, 100}};
  row("quartermaster_penhallow").gamble = GambleSpec{2000000, 10, 400, {292, 293}};
  row("sister_agathe").senseFloorIds = {403};
  row("corvin").passage = passage("hunters_crown", "the Hunter's Crown", "corvin", 404, "qm_corvin_the_hounds_names",
                                  {}, {405}, {166, 120, 186, 150});
  row("corvin").whisperSpawns = {{405, 1525}};
  row("corvin").whisperAltarCreatureIds = {1590, 1591};
  row("the_unnamed_adept").waygate = WaygateSpec{"Unwritten Road", 800, -305, 100, 193, 575, -304};
  return out;
}

bool completed(const QuestLog& log, const std::string& id) {
  return questCompletedIn(log, id);
}

}  // namespace

// Indexes without a bounds check, so the kind must be a declared enumerator and not a number cast
// from outside input. Text from outside goes through parseQuestMasterUtilityKind, which gives
// nullopt for an unknown name; the match is exact and case-sensitive.
std::string_view questMasterUtilityName(QuestMasterUtilityKind kind) noexcept {
  return kUtilityNames[static_cast<std::size_t>(kind)];
}

std::optional<QuestMasterUtilityKind> parseQuestMasterUtilityKind(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kUtilityNames.size(); ++i) {
    if (kUtilityNames[i] == name) return static_cast<QuestMasterUtilityKind>(i);
  }
  return std::nullopt;
}

const Land& QuestMasterEntry::land() const {
  const Land* found = Lands::byId(landId);
  return found != nullptr ? *found : Lands::mainland();
}

// Matches on the giver's npc id, so a quest belongs to a master by what the quest catalog says and
// not by the quest ids in kRows. The pointers refer to the catalog's entries and are not owned by
// the caller.
std::vector<const QuestBalanceEntry*> QuestMasterEntry::bandContracts() const {
  std::vector<const QuestBalanceEntry*> out;
  for (const auto& [id, q] : QuestCatalog::byId()) {
    if (q.board == QuestBoard::quest && q.giver == npcId) out.push_back(&q);
  }
  return out;
}

// Leaves out the met quest, because the first meeting should not also count towards the half of
// the contracts that trust needs in QuestMasterRanks::of.
std::vector<const QuestBalanceEntry*> QuestMasterEntry::rankContracts() const {
  std::vector<const QuestBalanceEntry*> out = bandContracts();
  std::erase_if(out, [&](const QuestBalanceEntry* q) { return q->id == metQuestId; });
  return out;
}

WaygateMasterEntry QuestMasterEntry::waygateEntry() const {
  return WaygateMasterEntry{npcId, landId, mainGiverId, floorId, tileX, tileY, returnLevel, waygate};
}

// A function-local static, built once on the first call and never changed afterwards. That keeps
// the entry pointers returned by the lookups valid for the rest of the run.
const std::vector<QuestMasterEntry>& QuestMasterCatalog::all() {
  static const std::vector<QuestMasterEntry> table = buildTable();
  return table;
}

const QuestMasterEntry* QuestMasterCatalog::byNpcId(std::string_view npcId) {
  for (const QuestMasterEntry& e : all()) {
    if (e.npcId == npcId) return &e;
  }
  return nullptr;
}

// An id that is not a quest master comes back unchanged, so a main giver can be passed as well as
// a master: ratatosk gives sigrid, and sigrid gives sigrid.
std::string QuestMasterCatalog::mainGiverOf(std::string_view npcId) {
  const QuestMasterEntry* e = byNpcId(npcId);
  return e != nullptr ? e->mainGiverId : std::string(npcId);
}

// Resolving to the main giver first lets three comparisons cover masters and main givers alike.
// The arc name is not always the land id: corvin leads to brannoc and so to "heartborn", while his
// land is "vozavuzovo". Any other giver falls into the mainland arc.
std::string QuestMasterCatalog::questArcForGiver(std::string_view giverNpcId) {
  const std::string main = mainGiverOf(giverNpcId);
  if (main == "neferkhet") return "kemet";
  if (main == "sigrid") return "niflheim";
  if (main == "brannoc") return "heartborn";
  return "mainland";
}

// Uses the same range test as talking to an npc, so a change to npcWithinTalkRange also resizes
// the sanctuary. Where two squares overlap, the master earlier in the table wins.
const QuestMasterEntry* QuestMasterCatalog::sanctuaryAt(std::int64_t floorId, std::int64_t tileX, std::int64_t tileY) {
  for (const QuestMasterEntry& e : all()) {
    if (e.floorId == floorId && npcWithinTalkRange(e.tileX, e.tileY, tileX, tileY)) return &e;
  }
  return nullptr;
}

bool QuestMasterCatalog::inSanctuary(std::int64_t floorId, std::int64_t tileX, std::int64_t tileY) {
  return sanctuaryAt(floorId, tileX, tileY) != nullptr;
}

// The cache has its own tile but no floor of its own; it is on its master's floor. The match is
// exact: for wren_halloway only (142, 25) on floor -2 counts, not her home tile (143, 24).
const QuestMasterEntry* QuestMasterCatalog::cacheAt(std::int64_t floorId, std::int64_t tileX, std::int64_t tileY) {
  for (const QuestMasterEntry& e : all()) {
    if (e.cacheTile && e.floorId == floorId && e.cacheTile->first == tileX && e.cacheTile->second == tileY) return &e;
  }
  return nullptr;
}

// Copies the passages in table order once, so warp_rift comes first and hunters_crown last. That
// order is also the order of the flags PassageFlags::backfill returns.
const std::vector<PassageEntry>& PassageCatalog::all() {
  static const std::vector<PassageEntry> passages = [] {
    std::vector<PassageEntry> out;
    for (const QuestMasterEntry& e : QuestMasterCatalog::all()) {
      if (e.passage) out.push_back(*e.passage);
    }
    return out;
  }();
  return passages;
}

std::string PassageCatalog::flagFor(std::string_view passageId) {
  return "passage." + std::string(passageId);
}

// Builds each passage's flag and compares, instead of cutting the prefix off the input, so flagFor
// stays the one place here that knows the flag format: warp_rift gives "passage.warp_rift".
const PassageEntry* PassageCatalog::byFlag(std::string_view flag) {
  for (const PassageEntry& p : all()) {
    if (flagFor(p.id) == flag) return &p;
  }
  return nullptr;
}

const PassageEntry* PassageCatalog::byChapter(std::string_view questId) {
  for (const PassageEntry& p : all()) {
    if (p.chapterQuestId == questId ||
        std::find(p.alsoChapterQuestIds.begin(), p.alsoChapterQuestIds.end(), questId) != p.alsoChapterQuestIds.end()) {
      return &p;
    }
  }
  return nullptr;
}

// The title already carries its article, so it goes into the sentence as it is: "... has not
// opened the Warp Rift for you yet." A keeper who is absent from the npc catalog or has an empty
// name becomes "Its keeper".
std::optional<std::string> PassageCatalog::sealedMessage(std::string_view reason) {
  const std::optional<std::string> flag = LevelGateRules::passageFlagFromRejection(reason);
  if (!flag) return std::nullopt;
  const PassageEntry* passage = byFlag(*flag);
  if (passage == nullptr) return "This way is sealed.";
  const NpcCatalogEntry* keeper = NpcCatalog::byId(passage->npcId);
  const std::string who = keeper != nullptr && !keeper->name.empty() ? std::string(keeper->name) : "Its keeper";
  return who + " has not opened " + passage->title + " for you yet.";
}

// Walks the prerequisite graph forwards, breadth first, from the chapter to the quests that build
// on it. Take a chapter A, with B requiring A and C requiring B, where only C is accepted: the
// first round finds B untouched, the second finds C and returns true. The chapter's own state is
// not looked at; backfill checks that separately.
bool PassageFlags::_pastChapter(const std::string& questId, const QuestLog& log) {
  std::vector<std::string> visited{questId};
  std::vector<std::string> frontier{questId};
  const auto contains = [](const std::vector<std::string>& v, const std::string& id) {
    return std::find(v.begin(), v.end(), id) != v.end();
  };
  while (!frontier.empty()) {
    std::vector<std::string> next;
    for (const auto& [id, q] : QuestCatalog::byId()) {
      // Quests of other boards neither count nor carry the walk further, so a chain that runs
      // through one stops there. Skipping visited quests makes the loop end even if prerequisites
      // form a circle.
      if (q.board != QuestBoard::quest || contains(visited, id)) continue;
      for (const std::string& pre : q.allPrerequisiteIds()) {
        if (!contains(frontier, pre)) continue;
        const QuestProgressEntry* p = log.get(id);
        if (p != nullptr && (p->completed || p->accepted)) return true;
        visited.push_back(id);
        next.push_back(id);
        // One matching prerequisite is enough. Without the break, a quest with two prerequisites
        // in the frontier would be queued twice.
        break;
      }
    }
    frontier = std::move(next);
  }
  return false;
}

// Five separate grounds earn a passage: its chapter done, an alternative chapter done, a later
// quest begun, standing on a floor beyond it, or standing in its open area. The last two depend on
// the position given, so the result can differ between calls with the same log.
std::vector<std::string> PassageFlags::backfill(const StoryFlagTest& isSet, std::int64_t floorId, const QuestLog& log,
                                                std::int64_t tileX, std::int64_t tileY) {
  std::vector<std::string> earned;
  for (const PassageEntry& p : PassageCatalog::all()) {
    const std::string flag = PassageCatalog::flagFor(p.id);
    if (isSet(flag)) continue;
    const bool alsoDone = std::any_of(p.alsoChapterQuestIds.begin(), p.alsoChapterQuestIds.end(),
                                      [&](const std::string& id) { return completed(log, id); });
    const bool onFloorBeyond = std::find(p.openFloorIds.begin(), p.openFloorIds.end(), floorId) != p.openFloorIds.end();
    // Both corners belong to the area. For warp_rift on floor -4, tile (154, 124) is inside and
    // (153, 124) is not.
    const bool inArea = floorId == p.floorId && tileX >= p.openArea[0] && tileX <= p.openArea[2] &&
                        tileY >= p.openArea[1] && tileY <= p.openArea[3];
    if (completed(log, p.chapterQuestId) || alsoDone || _pastChapter(p.chapterQuestId, log) || onFloorBeyond ||
        inArea) {
      earned.push_back(flag);
    }
  }
  return earned;
}

// Ranks build on each other: the later conditions are reached only once the earlier ones hold.
// Finishing the handoff and both sworn quests therefore gives no sworn rank while fewer than half
// of the contracts are done.
QuestMasterRank QuestMasterRanks::of(const QuestMasterEntry& master, const QuestLog& log,
                                     const StoryFlagTest& flagSet) {
  if (!completed(log, master.metQuestId) && !flagSet(master.metFlag())) return QuestMasterRank::stranger;
  const std::vector<const QuestBalanceEntry*> contracts = master.rankContracts();
  const auto done = static_cast<std::size_t>(std::count_if(
      contracts.begin(), contracts.end(), [&](const QuestBalanceEntry* q) { return completed(log, q->id); }));
  // Doubling the count avoids rounding a half down. With five contracts, two done give 4 < 5 and
  // stay at met, while three give 6 and pass. The empty case needs its own test, because 0 < 0 is
  // false and would grant trust for nothing.
  if (contracts.empty() || done * 2 < contracts.size()) return QuestMasterRank::met;
  if (completed(log, master.handoffQuestId) && completed(log, master.swornQuestIds[0]) &&
      completed(log, master.swornQuestIds[1])) {
    return QuestMasterRank::sworn;
  }
  return QuestMasterRank::trusted;
}

// Kinds without a case of their own, gamble and waygate among them, need trusted, and so would a
// newly added kind.
QuestMasterRank QuestMasterRanks::needed(QuestMasterUtilityKind kind) noexcept {
  switch (kind) {
    case K::exchange:
      return QuestMasterRank::sworn;
    case K::respec:
      return QuestMasterRank::met;
    default:
      return QuestMasterRank::trusted;
  }
}

}  // namespace quill::sim
