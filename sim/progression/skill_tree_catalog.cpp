/*
 * Builds the skill trees of twelve hunter classes from node templates, giving each node a position
 * and the ids of the nodes it hangs from. Two layouts do the work: shapeTree reads hand-placed
 * coordinates, while routeTree computes them from the length of the trunk and the place where the
 * paths fork. Both feed a Builder, which appends chains of nodes in placement order, and then move
 * its list into a SkillTree with two exclusive branches followed by three open ones. Warrior
 * classes first assemble their long paths from shared pools plus a few nodes of their own. A
 * malformed table aborts the process instead of giving a partial tree.
 */
#include "sim/progression/skill_tree_catalog.h"

#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "sim/progression/hunter_class.h"
#include "sim/progression/skill_tree_templates.h"

namespace quill::sim {
namespace {

using namespace skill_templates;
using K = SkillNodeKind;
using I = SkillIcon;
using S = SkillStat;

// A branch before it is placed. The order of nodes is the order of the chain, so moving an entry
// changes what must be taken before it.
struct Path {
  std::string id;
  std::string title;
  std::string blurb;
  std::uint32_t color;
  std::vector<N> nodes;
};

using Point = std::pair<double, double>;

// Coordinates for one hand-placed tree, one list per chain. A list may hold more points than its
// chain has nodes, but never fewer, or the build aborts.
struct Shape {
  std::vector<Point> trunk, first, second, vitality, spirit, warding;

  // Flips x around 50 and keeps y, working on a copy: a point at (38, 6) becomes (62, 6).
  [[nodiscard]] Shape mirrored() const {
    Shape m = *this;
    for (auto* list : {&m.trunk, &m.first, &m.second, &m.vitality, &m.spirit, &m.warding}) {
      for (Point& p : *list) p.first = 100 - p.first;
    }
    return m;
  }
};

// Construction invariants: a violation is a fault in the tables, found by the tests.
[[noreturn]] void constructionError() { std::abort(); }

// An empty maxRank, as on endless_vigor, means the node has no limit. The static is built on first
// use and handed out by reference from then on.
const Path& vitalityEndless() {
  static const Path p{"vitality", "Vitality", "Open to every build. Its last node takes points without limit.", 0xD9534F,
                      {N{"toughness", "Toughness", K::minor, I::heart, 5, {{S::maxHpPercent, 2}}, {}, nullptr, {}},
                       N{"endless_vigor", "Endless Vigor", K::notable, I::heart, std::nullopt, {{S::maxHp, 15}}, {},
                         nullptr, {}}}};
  return p;
}

// Shares the branch id and the toughness node with vitalityEndless, so a tree can take one of the
// two but not both: the repeated node id would abort the build.
const Path& vitalityThickBlood() {
  static const Path p{"vitality", "Vitality", "Open to every build.", 0xD9534F,
                      {vitalityEndless().nodes[0],
                       N{"thick_blood", "Thick Blood", K::notable, I::blood, 5, {{S::healingReceivedPercent, 3}}, {},
                         nullptr, {}}}};
  return p;
}

// Placed by both layouts, so an edit here reaches all the trees, as does one to warding.
const Path& spirit() {
  static const Path p{"spirit", "Spirit", "Open to every build. Its last node takes points without limit.", 0x4A90D9,
                      {N{"clarity", "Clarity", K::minor, I::mana, 5, {{S::maxManaPercent, 2}}, {}, nullptr, {}},
                       N{"endless_well", "Endless Well", K::notable, I::mana, std::nullopt, {{S::maxMana, 15}}, {},
                         nullptr, {}}}};
  return p;
}

const Path& warding() {
  static const Path p{
      "warding", "Warding", "Open to every build.", 0x9AD1B3,
      {N{"warded", "Warded", K::minor, I::shield, 5, {{S::elementalResistancePercent, 2}}, {}, nullptr, {}},
       N{"unshakable", "Unshakable", K::notable, I::wall, 5, {{S::crowdControlReductionPercent, 5}}, {}, nullptr, {}}}};
  return p;
}

// Returns a reference into the pool, so the pool must outlive its use. An id that matches nothing
// aborts, which makes a mistyped id in a route fail at build time.
const N& of(const std::vector<N>& pool, std::string_view id) {
  for (const N& n : pool) {
    if (n.id == id) return n;
  }
  constructionError();
}

// Collects the placed nodes of one tree.
class Builder {
 public:
  // The returned reference lasts only until the next place(), since growing the vector may move
  // the nodes. Callers that need the id later copy it at once.
  const SkillNode& place(const N& t, double x, double y, std::vector<std::string> parents,
                         std::optional<std::string> branchId, bool core) {
    if (!_ids.insert(t.id).second) constructionError();  // ids are unique within a tree
    SkillNode n;
    n.id = t.id;
    n.title = t.title;
    n.x = x;
    n.y = y;
    // Trunk and spire nodes become core whatever their template says; the others keep the
    // template's kind.
    n.kind = core ? K::core : t.kind;
    n.icon = t.icon;
    n.hangsFrom = std::move(parents);
    n.maxRank = t.maxRank;
    n.perPoint = t.perPoint;
    n.perRank = t.perRank;
    n.ability = t.ability;
    n.branchId = std::move(branchId);
    n.note = t.note;
    nodes.push_back(std::move(n));
    return nodes.back();
  }

  // A chain: the first hangs from the anchor (or nothing), each later one from the one before.
  void chain(const std::vector<N>& templates, const std::vector<Point>& at, std::optional<std::string> anchor,
             std::optional<std::string> branchId, bool core) {
    // Surplus points are ignored, but a chain with too few has nowhere to put its last nodes.
    if (at.size() < templates.size()) constructionError();
    std::optional<std::string> previous = std::move(anchor);
    for (std::size_t i = 0; i < templates.size(); ++i) {
      std::vector<std::string> parents;
      if (previous) parents.push_back(*previous);
      // Copies the id out of the new node before the next round can move it, and makes it the
      // parent of the following one.
      previous = place(templates[i], at[i].first, at[i].second, std::move(parents), branchId, core).id;
    }
  }

  // Public because the layouts read ids from it while building and move the whole list out at the
  // end.
  std::vector<SkillNode> nodes;

 private:
  std::unordered_set<std::string> _ids;
};

// The exclusive flag is given by the layout, not stored in the path, so a path's role depends on
// where it is passed.
SkillBranch branchOf(const Path& p, bool exclusive) { return {p.id, p.title, p.blurb, p.color, exclusive}; }

std::string classNameOf(HunterClass c) { return std::string(hunterClassDisplayName(c)); }

// The shape-based layout.
SkillTree shapeTree(HunterClass cls, const Path& first, const Path& second, const Shape& shape,
                    const std::vector<N>& trunk, const std::vector<N>& spire = {}) {
  // Guards the index below: the trunk needs at least one node, and a point in the shape for each.
  if (trunk.empty() || shape.trunk.size() < trunk.size()) constructionError();
  // The last point in use, which is not the last in the shape when the trunk is shorter than its
  // list.
  const auto [xL, yL] = shape.trunk[trunk.size() - 1];
  std::vector<Point> spireAt;
  // Continues the trunk downwards in steps of 13, swinging 2.5 to either side. From a last trunk
  // point at (60, 33) the first spire node lands at (62.5, 46) and a second at (57.5, 59).
  for (std::size_t i = 1; i <= spire.size(); ++i) {
    spireAt.emplace_back(i % 2 == 1 ? xL + 2.5 : xL - 2.5, yL + 13.0 * static_cast<double>(i));
  }
  std::vector<Point> wardingAt = shape.warding;
  // Makes room for the spire: one spire node moves a warding point from y 46 to 59, and no spire
  // leaves it in place.
  for (Point& p : wardingAt) p.second += 13.0 * static_cast<double>(spire.size());

  Builder b;
  // The trunk goes first and has no branch, so its first node is the one root() finds.
  b.chain(trunk, shape.trunk, std::nullopt, std::nullopt, true);
  // Both ids are copied now, because back() changes with each later chain and the nodes themselves
  // may move.
  const std::string lastTrunk = b.nodes.back().id;
  const std::string firstTrunk = b.nodes.front().id;
  b.chain(spire, spireAt, lastTrunk, std::nullopt, true);
  // Has to be read before the paths are placed, while back() is still the end of the spire.
  const std::string wardingAnchor = spire.empty() ? lastTrunk : b.nodes.back().id;
  // Both exclusive paths hang from the trunk's end, not from the spire, so they don't depend on
  // spire nodes.
  b.chain(first.nodes, shape.first, lastTrunk, first.id, false);
  b.chain(second.nodes, shape.second, lastTrunk, second.id, false);
  b.chain(vitalityEndless().nodes, shape.vitality, firstTrunk, vitalityEndless().id, false);
  b.chain(spirit().nodes, shape.spirit, firstTrunk, spirit().id, false);
  b.chain(warding().nodes, wardingAt, wardingAnchor, warding().id, false);
  return SkillTree(std::string(hunterClassId(cls)), classNameOf(cls),
                   {branchOf(first, true), branchOf(second, true), branchOf(vitalityEndless(), false),
                    branchOf(spirit(), false), branchOf(warding(), false)},
                   std::move(b.nodes));
}

// The computed route layout; `forkAfter` is a 1-based trunk position.
SkillTree routeTree(HunterClass cls, const Path& left, const Path& right, const std::vector<N>& trunk,
                    const Path& third, std::optional<std::size_t> forkAfter) {
  // Without forkAfter the paths come first and the trunk hangs from them. With it, the value must
  // name an existing trunk position, since it is used as an index below.
  if (trunk.empty() || (forkAfter && (*forkAfter < 1 || *forkAfter > trunk.size()))) constructionError();
  // Three trunk nodes sit at y 11, 24 and 37.
  const auto trunkY = [](std::size_t i) { return 11.0 + 13.0 * static_cast<double>(i); };
  Builder b;
  for (std::size_t i = 0; i < trunk.size(); ++i) {
    const double x = i == 0 ? 50.0 : (i % 2 == 1 ? 52.5 : 47.5);
    std::vector<std::string> parents;
    if (i > 0) {
      parents.push_back(b.nodes.back().id);
    } else if (!forkAfter) {
      // The trunk opens after either path's first point.
      parents = {left.nodes.front().id, right.nodes.front().id};
    }
    b.place(trunk[i], x, trunkY(i), std::move(parents), std::nullopt, true);
  }
  const std::string firstTrunk = b.nodes.front().id;
  const std::string lastTrunk = b.nodes.back().id;
  // True when trunk nodes remain below the fork; the paths then keep further out, at x 20 and 6
  // instead of 30 and 14.
  const bool continues = forkAfter && *forkAfter < trunk.size();
  const std::optional<std::string> forkNode =
      forkAfter ? std::optional<std::string>(trunk[*forkAfter - 1].id) : std::nullopt;
  const double yF = forkAfter ? trunkY(*forkAfter - 1) : 0.0;
  for (const auto* path : {&left, &right}) {
    std::vector<Point> at;
    for (std::size_t i = 0; i < path->nodes.size(); ++i) {
      double x = 0, y = 0;
      if (!forkAfter) {
        // The entry sits above the trunk at (27, 0), and the rest zigzag below it: (8, 10), (22,
        // 19.5), (8, 29).
        x = i == 0 ? 27.0 : (i % 2 == 1 ? 8.0 : 22.0);
        y = i == 0 ? 0.0 : 10.0 + 9.5 * static_cast<double>(i - 1);
      } else {
        x = continues ? (i % 2 == 1 ? 6.0 : 20.0) : (i % 2 == 1 ? 14.0 : 30.0);
        // With a fork after the third trunk node yF is 37, so the first two path nodes lie at y 44
        // and 53.5.
        y = yF + 7.0 + 9.5 * static_cast<double>(i);
      }
      // The right path mirrors the left, so x 27 becomes 73.
      if (path == &right) x = 100.0 - x;
      at.emplace_back(x, y);
    }
    // Without a fork forkNode is empty, and the first node of each path starts with no parent.
    b.chain(path->nodes, at, forkNode, path->id, false);
  }
  // Two fixed points, so the third branch can hold at most two nodes. Spirit mirrors it on the
  // right.
  b.chain(third.nodes, {{37, 16}, {30, 30}}, firstTrunk, third.id, false);
  b.chain(spirit().nodes, {{63, 16}, {70, 30}}, firstTrunk, spirit().id, false);
  const double yT = trunkY(trunk.size() - 1);
  b.chain(warding().nodes, {{50, yT + 13}, {50, yT + 26}}, lastTrunk, warding().id, false);
  return SkillTree(std::string(hunterClassId(cls)), classNameOf(cls),
                   {branchOf(left, true), branchOf(right, true), branchOf(third, false), branchOf(spirit(), false),
                    branchOf(warding(), false)},
                   std::move(b.nodes));
}

// v x scale to the nearest half, halves away from zero.
double toHalf(double v) { return std::round(v * 2.0) / 2.0; }

// Weaves four class nodes into a shared route of 29, at places 2, 7, 14 and 20. Since the route
// becomes one chain, this list is also the order in which nodes hang from each other. Any nodes
// already in meta are ignored.
Path slamRoute(const Path& meta, const std::vector<N>& c, double quakeScale) {
  if (c.size() != 4) constructionError();
  const auto e = [&](std::string_view id) {
    N t = of(earthshaker(), id);
    if (quakeScale != 1.0 && t.id.starts_with("quake_")) {
      // At a scale of one third, 10 becomes 3.33 and rounds to 3.5, while a positive value under
      // 0.75 rounds to 0. The template is a copy, so the shared pool keeps its values.
      for (auto& [stat, v] : t.perPoint) v = toHalf(v * quakeScale);
      // Scaling covers the per-point values alone; per-rank values and the ability are dropped
      // from a scaled node.
      t.perRank.clear();
      t.ability = nullptr;
    }
    return t;
  };
  const auto p = [&](std::string_view id) { return of(indomitable(), id); };
  const auto entry = [&](std::string_view id) { return of(routeEntries(), id); };
  Path out{meta.id, meta.title, meta.blurb, meta.color, {}};
  out.nodes = {entry("ground_slam"), c[0], e("quake_1"), entry("enemy_pull"), e("tremor_1"), entry("perseverance"),
               c[1], e("long_chain_1"), p("endurance_1"), e("warcry"), e("faultline_1"), p("tempered_1"),
               e("quake_2"), c[2], e("undertow"), p("endurance_2"), e("long_chain_2"), p("tempered_2"),
               e("tremor_2"), c[3], e("quake_3"), p("tempered_3"), e("faultline_2"), p("endurance_3"),
               e("long_chain_3"), p("tempered_4"), e("quake_4"), e("tremor_3"), p("stoneform")};
  return out;
}

// Works like slamRoute but without scaling: five class nodes go to places 2, 5, 8, 12 and 16 of a
// route of 21.
Path leapRoute(const Path& meta, const std::vector<N>& c) {
  if (c.size() != 5) constructionError();
  const auto s = [&](std::string_view id) { return of(skyfall(), id); };
  Path out{meta.id, meta.title, meta.blurb, meta.color, {}};
  out.nodes = {of(routeEntries(), "leap"), c[0], s("crater_1"), s("hobble_1"), c[1], s("spring_1"), s("meteor_1"),
               c[2], s("crater_2"), s("hobble_2"), s("spring_2"), c[3], s("crater_3"), s("hobble_3"), s("meteor_2"),
               c[4], s("crater_4"), s("spring_3"), s("hobble_4"), s("crater_5"), s("hobble_5")};
  return out;
}

// Leap comes before slam in the parameters, yet slam is passed on as the left path. With no fork,
// the trunk hangs from the entry nodes of both.
SkillTree warriorTree(HunterClass cls, const Path& leap, const Path& slam, const std::vector<N>& trunk) {
  return routeTree(cls, slam, leap, trunk, vitalityThickBlood(), std::nullopt);
}


}  // namespace

std::vector<SkillTree> SkillTreeCatalog::build() {
  using HC = HunterClass;
  std::vector<SkillTree> trees;
  // Matches the number of trees pushed below, so the vector doesn't regrow and move finished
  // trees.
  trees.reserve(12);
  // The one warrior with a quake scale other than 1, so its quake nodes carry reduced values and
  // no ability.
  trees.push_back(warriorTree(
      HC::brawler,
      leapRoute({"pit_fighter", "Pit Fighter", "Leap. One target at a time, fast and hungry, with little to fall back on.",
                 0xE0683C, {}},
                pitFighterClass()),
      slamRoute({"juggernaut", "Juggernaut", "Ground Slam. The wall: pulls the pack in, holds it, outlasts it.",
                 0x5FA8D3, {}},
                juggernautClass(), 1.0 / 3.0),
      brawlerTrunk()));
  trees.push_back(warriorTree(
      HC::swordsman,
      leapRoute({"bladedancer", "Bladedancer", "Leap. A faster, sharper blade that drinks from what it cuts.", 0xE8C15A,
                 {}},
                bladedancerClass()),
      slamRoute({"vanguard", "Vanguard", "Ground Slam. Hold the line: a wall that punishes whoever hits it.", 0x6FA8DC,
                 {}},
                vanguardClass(), 1.0),
      swordsmanTrunk()));
  trees.push_back(warriorTree(
      HC::axeman,
      leapRoute({"executioner", "Executioner", "Leap. Finish the wounded and drink from the kill.", 0xC0392B, {}},
                executionerClass()),
      slamRoute({"warlord", "Warlord", "Ground Slam. Wade in, take the hits, and call the storm on everything near.",
                 0x8E7CC3, {}},
                warlordClass(), 1.0),
      axemanTrunk()));
  trees.push_back(routeTree(
      HC::stalker,
      {"shadow", "Shadow", "Utility: never seen, never caught, always one step ahead.", 0x48C9B0, shadowPath()},
      {"assassin", "Assassin", "Damage: wait in the dark, then strike twice, deep and hard.", 0x9B59B6, assassinPath()},
      stalkerTrunk(), vitalityThickBlood(), 3));
  trees.push_back(routeTree(
      HC::archer, {"marksman", "Marksman", "One target: cripple it, pierce it, finish it.", 0xF1C40F, marksmanPath()},
      {"volley", "Volley", "Swarms: arrows that rain, split and drive the pack back.", 0x2ECC71, volleyPath()},
      archerTrunk(), vitalityThickBlood(), 3));
  // Symmetric around x 50. Each path has four points, so a fifth node in either would abort the
  // build.
  const Shape fireShape{{{50, 7}, {50, 21}, {50, 35}},
                        {{37, 45}, {25, 56}, {24, 72}, {32, 88}},
                        {{63, 45}, {75, 56}, {76, 72}, {68, 88}},
                        {{35, 13}, {21, 22}},
                        {{65, 13}, {79, 22}},
                        {{50, 49}, {50, 63}}};
  trees.push_back(shapeTree(
      HC::fireMage, {"flame", "Path of Flame", "Burn it, then burn what stands next to it.", 0xE8703A, flamePath()},
      {"warden", "Path of the Warden", "Mana as armour, and one death refused.", 0x7FB3D5, wardenPath()}, fireShape,
      mageTrunk()));
  trees.push_back(routeTree(
      HC::iceMage,
      {"rime", "Rime", "Control: every ice spell slows or freezes, and the shield turns to ice.", 0x9FD8F0, rimePath()},
      {"shatter", "Shatter", "Damage: missiles that splinter, bigger storms, and a freeze earned one hit at a time.",
       0x6EC6E8, shatterPath()},
      mageTrunk(), vitalityEndless(), 3));
  trees.push_back(routeTree(
      HC::deathMage,
      {"reaper", "Reaper", "PvE: waves that clear the room, rebounds that never stop.", 0x9B7FBF, reaperPath()},
      {"dread", "Dread", "PvP: wither their healing, burn their mana, end them.", 0x6C3483, dreadPath()}, mageTrunk(),
      vitalityEndless(), 3));
  // Forks after the twelfth trunk node, at y 154, so the paths start at y 161. The trunk needs at
  // least twelve nodes.
  trees.push_back(routeTree(
      HC::natureMage,
      {"heartwood", "Heartwood", "Outlast: bark for skin, deep pools, thorns that hold foes back.", 0xA0784A,
       heartwoodPath()},
      {"lifebinder", "Lifebinder", "Uphold: heal and raise your allies, and make the grove theirs.", 0x7FD68A,
       lifebinderPath()},
      natureTrunk(), vitalityEndless(), 12));
  trees.push_back(routeTree(
      HC::energyMage,
      {"stormcaller", "Stormcaller", "One on one: stun it, keep it stunned, overload it.", 0xF2D34B, stormcallerPath()},
      {"tempest", "Tempest", "Packs: lightning that leaps, blinds and rolls over them.", 0x7FB3FF, tempestPath()},
      mageTrunk(), vitalityEndless(), 3));
  trees.push_back(routeTree(
      HC::necromancer,
      {"lord_of_bones", "Lord of Bones", "PvE: a stronger summon, raised sooner, fed by your every hit.", 0xBDC3C7,
       lordOfBonesPath()},
      {"soul_reaper", "Soul Reaper", "PvP: reap them with Sudden Death, hold them in the drain, end them.", 0x8E44AD,
       soulReaperPath()},
      necromancerTrunk(), vitalityEndless(), 3));
  // Mirrored as a whole, so the first path, listed at x 28 to 20, ends up on the right at 72 to
  // 80.
  const Shape vampireShape = Shape{{{38, 6}, {44, 19}, {40, 33}},
                                   {{28, 46}, {20, 61}, {21, 76}, {27, 91}},
                                   {{54, 41}, {68, 45}, {79, 56}, {84, 71}},
                                   {{24, 11}, {11, 21}},
                                   {{56, 9}, {71, 14}},
                                   {{46, 46}, {55, 56}}}
                                 .mirrored();
  // A one-node spire: it hangs from the end of the trunk, and warding hangs from it in turn.
  const std::vector<N> predator = {
      N{"predator", "Predator", K::core, I::eye, 1, {{S::damageDealtPercent, 5}}, {}, nullptr, std::nullopt}};
  trees.push_back(shapeTree(
      HC::vampire,
      {"bloodlord", "Bloodlord", "Tooth and claw: every wound you deal closes one of yours.", 0xC0392B, bloodlordPath()},
      {"nightcaller", "Nightcaller", "Blood magic, cast faster and twice over.", 0x7D5BA6, nightcallerPath()},
      vampireShape, vampireTrunk(), predator));
  return trees;
}

}  // namespace quill::sim
