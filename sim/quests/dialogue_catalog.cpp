/*
 * Reads dialogue records into graphs, keeps them in one process-wide catalog by NPC id, and
 * answers which node a talk opens on and which nodes it can come to. Lookups go through fresh(),
 * which rebuilds the catalog when the content loader's generation has moved on. A rebuild clears
 * and refills the map, so a graph, node or choice pointer taken from the catalog must not be kept
 * across one. Parsing is lenient: a value of the wrong kind reads as missing.
 */
#include "sim/quests/dialogue_catalog.h"

#include <array>
#include <charconv>
#include <deque>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "imports/content_json.h"
#include "imports/quest_content.h"
#include "sim/items/backpack_upgrade.h"

namespace quill::sim {
namespace {

using Json = nlohmann::ordered_json;

// Indexed by the enum's value in both directions, so the names must stand in the order of
// DialogueAction. A new action needs its name at the same position, or dialogueActionName() would
// give a wrong name or read past the end.
constexpr std::array<std::string_view, 10> kActionNames{"none",    "open",   "quests",     "chronicle",  "close",
                                                        "utility", "gamble", "waygateOut", "waygateHop", "waygateBack"};

// fromJson() tries the keys in this order and toJson() searches the table for the name of a kind.
// backpackUpgrade is not listed because its file value is a number.
constexpr std::array<std::pair<const char*, DialogueEffectKind>, 5> kTextEffects{{
    {"setFlag", DialogueEffectKind::setFlag},
    {"completeObjective", DialogueEffectKind::completeObjective},
    {"trade", DialogueEffectKind::trade},
    {"residence", DialogueEffectKind::residence},
    {"travel", DialogueEffectKind::travel},
}};

std::string dialogueTextOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<StoryCondition> conditionsOf(const Json& object) {
  const auto it = object.find("when");
  return it != object.end() ? StoryCondition::listFromJson(*it) : std::vector<StoryCondition>{};
}

struct Graphs {
  OrderedMap<std::string, DialogueGraph> byNpcId;
  // The content records the graphs were built from; 0 before any build.
  std::uint64_t generation = 0;
};

// Built on first use, so a call made while other files' statics are still being set up finds a
// constructed map.
Graphs& state() {
  static Graphs g;
  return g;
}

OrderedMap<std::string, DialogueGraph>& graphs() {
  return state().byNpcId;
}

DialogueCatalog::BuiltInGraphs gBuiltInGraphs = nullptr;

// Later layers replace earlier ones: file records, then the backpack dialogue, then the installed
// graphs. A file record under the bagwright's id is never read, while an installed graph under
// that id would take its place.
void rebuildFromContent() {
  graphs().clear();
  for (const auto& [id, record] : QuestContent::dialogues()) {
    if (record.is_object() && id != BackpackDialogue::kNpcId)
      graphs().insert_or_assign(id, DialogueGraph::fromJson(record));
  }
  graphs().insert_or_assign(BackpackDialogue::kNpcId, BackpackDialogue::graph());
  if (gBuiltInGraphs != nullptr) {
    for (auto& [id, graph] : gBuiltInGraphs()) graphs().insert_or_assign(id, std::move(graph));
  }
  // Set last, so that a rebuild after a content change that ends in an exception leaves the old
  // number, and the next lookup tries again.
  state().generation = QuestContent::generation();
}

// The graphs follow the content loader's records whenever those change.
const OrderedMap<std::string, DialogueGraph>& fresh() {
  if (state().generation != QuestContent::generation()) rebuildFromContent();
  return graphs();
}

}  // namespace

DialogueAction parseDialogueAction(std::string_view text) noexcept {
  for (std::size_t i = 0; i < kActionNames.size(); ++i) {
    if (kActionNames[i] == text) return static_cast<DialogueAction>(i);
  }
  return DialogueAction::none;
}

std::string_view dialogueActionName(DialogueAction action) noexcept {
  return kActionNames[static_cast<std::size_t>(action)];
}

// One object gives at most one effect. With both "trade" and "setFlag" usable, setFlag wins by
// table order and the other is dropped; an empty string counts as unusable. A slot number is kept
// as text like the other values, so both 35 and 35.0 become "35".
std::optional<DialogueEffect> DialogueEffect::fromJson(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  for (const auto& [key, kind] : kTextEffects) {
    if (std::string value = dialogueTextOf(object, key); !value.empty()) return DialogueEffect{kind, std::move(value)};
  }
  const auto it = object.find("backpackUpgrade");
  if (it != object.end() && it->is_number()) {
    const auto slots = it->is_number_float() ? static_cast<std::int64_t>(it->get<double>()) : it->get<std::int64_t>();
    return DialogueEffect{DialogueEffectKind::backpackUpgrade, std::to_string(slots)};
  }
  return std::nullopt;
}

DialogueChoice DialogueChoice::fromJson(const Json& object) {
  DialogueChoice c;
  if (!object.is_object()) return c;
  c.id = dialogueTextOf(object, "id");
  c.label = dialogueTextOf(object, "label");
  if (std::string next = dialogueTextOf(object, "next"); !next.empty()) c.next = std::move(next);
  c.action = parseDialogueAction(dialogueTextOf(object, "action"));
  c.when = conditionsOf(object);
  if (const auto it = object.find("effects"); it != object.end() && it->is_array()) {
    for (const Json& e : *it) {
      if (auto effect = DialogueEffect::fromJson(e)) c.effects.push_back(std::move(*effect));
    }
  }
  return c;
}

DialogueNode DialogueNode::fromJson(const std::string& key, const Json& object) {
  DialogueNode n;
  n.key = key;
  if (!object.is_object()) return n;
  n.text = dialogueTextOf(object, "text");
  // An empty speaker is kept as a set but empty name, whereas an empty "next" in a choice reads as
  // none.
  if (const auto it = object.find("speaker"); it != object.end() && it->is_string()) n.speaker = it->get<std::string>();
  n.when = conditionsOf(object);
  if (const auto it = object.find("choices"); it != object.end() && it->is_array()) {
    for (const Json& c : *it) {
      if (c.is_object()) n.choices.push_back(DialogueChoice::fromJson(c));
    }
  }
  return n;
}

// The first of several choices with one id wins. Conditions are not looked at, so a caller that
// cares whether the choice is open must ask visible() as well.
const DialogueChoice* DialogueNode::choice(std::string_view id) const {
  for (const DialogueChoice& c : choices) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

std::vector<const DialogueChoice*> DialogueNode::visibleChoices(const StoryContext& context) const {
  std::vector<const DialogueChoice*> out;
  for (const DialogueChoice& c : choices) {
    if (c.visible(context)) out.push_back(&c);
  }
  return out;
}

DialogueGraph DialogueGraph::fromJson(const Json& object) {
  DialogueGraph g;
  if (!object.is_object()) return g;
  if (const auto it = object.find("alwaysTalk"); it != object.end() && it->is_boolean()) {
    g.alwaysTalk = it->get<bool>();
  }
  if (const auto it = object.find("entries"); it != object.end() && it->is_array()) {
    for (const Json& e : *it) {
      if (e.is_object()) g.entries.push_back(DialogueEntry{dialogueTextOf(e, "node"), conditionsOf(e)});
    }
  }
  if (const auto it = object.find("nodes"); it != object.end() && it->is_object()) {
    for (const auto& [key, value] : it->items()) {
      if (value.is_object()) g.nodes.insert_or_assign(key, DialogueNode::fromJson(key, value));
    }
  }
  return g;
}

// Values equal to what fromJson() assumes are left out: empty conditions and effects, a missing
// speaker or next, the action none, and alwaysTalk when true. Reading their absence gives the same
// graph again.
Json DialogueGraph::toJson() const {
  const auto conditions = [](const std::vector<StoryCondition>& when) {
    Json list = Json::array();
    for (const StoryCondition& c : when) list.push_back(c.toJson());
    return list;
  };
  Json entryList = Json::array();
  for (const DialogueEntry& e : entries) {
    Json entry{{"node", e.node}};
    if (!e.when.empty()) entry["when"] = conditions(e.when);
    entryList.push_back(std::move(entry));
  }
  Json nodeMap = Json::object();
  for (const auto& [key, n] : nodes) {
    Json node{{"text", n.text}};
    if (n.speaker) node["speaker"] = *n.speaker;
    if (!n.when.empty()) node["when"] = conditions(n.when);
    Json choiceList = Json::array();
    for (const DialogueChoice& c : n.choices) {
      Json choice{{"id", c.id}, {"label", c.label}};
      if (c.next) choice["next"] = *c.next;
      if (c.action != DialogueAction::none) choice["action"] = std::string(dialogueActionName(c.action));
      if (!c.when.empty()) choice["when"] = conditions(c.when);
      if (!c.effects.empty()) {
        Json effects = Json::array();
        for (const DialogueEffect& e : c.effects) {
          std::string_view name;
          for (const auto& [k, kind] : kTextEffects) {
            if (kind == e.kind) name = k;
          }
          if (e.kind == DialogueEffectKind::backpackUpgrade) {
            // The value goes back from text to a number; text that does not begin with one leaves
            // 0.
            std::int64_t slots = 0;
            (void)std::from_chars(e.value.data(), e.value.data() + e.value.size(), slots);
            effects.push_back(Json{{"backpackUpgrade", slots}});
          } else if (!name.empty()) {
            effects.push_back(Json{{std::string(name), e.value}});
          }
        }
        choice["effects"] = std::move(effects);
      }
      choiceList.push_back(std::move(choice));
    }
    node["choices"] = std::move(choiceList);
    nodeMap[key] = std::move(node);
  }
  Json out{{"entries", std::move(entryList)}, {"nodes", std::move(nodeMap)}};
  if (!alwaysTalk) out["alwaysTalk"] = false;
  return out;
}

const DialogueNode* DialogueGraph::node(std::string_view key) const {
  return nodes.get(std::string(key));
}

// Entries are tried in order, and one that names an unknown node is passed over for the next. With
// alwaysTalk off, an entry without conditions never opens a talk. The conditions of the node
// itself are not asked here.
const DialogueNode* DialogueGraph::openingNode(const StoryContext& context) const {
  for (const DialogueEntry& e : entries) {
    if (!alwaysTalk && e.when.empty()) continue;
    if (!StoryCondition::all(e.when, context)) continue;
    if (const DialogueNode* n = node(e.node)) return n;
  }
  return nullptr;
}

bool DialogueGraph::reachable(std::string_view key, const StoryContext& context) const {
  std::deque<const DialogueNode*> open;
  if (const DialogueNode* start = openingNode(context)) {
    open.push_back(start);
  } else if (!alwaysTalk) {
    // A graph that never opens a talk (an exchange desk's) is entered by its
    // screen at the entries' nodes.
    for (const DialogueEntry& e : entries) {
      const DialogueNode* n = node(e.node);
      if (n != nullptr && StoryCondition::all(e.when, context)) open.push_back(n);
    }
  }
  // Insertion tells whether a key is new, so a choice leading back to a node already met does not
  // queue it again and a circular conversation still ends.
  std::unordered_set<std::string> seen;
  for (const DialogueNode* n : open) seen.insert(n->key);
  while (!open.empty()) {
    const DialogueNode* n = open.front();
    open.pop_front();
    if (n->key == key) return true;
    if (!StoryCondition::all(n->when, context)) continue;
    // Hidden choices are not followed: if the only way from "a" to "b" is a choice whose
    // conditions fail, "b" and whatever lies only behind it stay out of reach.
    for (const DialogueChoice* c : n->visibleChoices(context)) {
      if (!c->next) continue;
      const DialogueNode* to = node(*c->next);
      if (to != nullptr && seen.insert(to->key).second) open.push_back(to);
    }
  }
  return false;
}

void DialogueCatalog::loadFromJsonString(const std::string& text) {
  // The built-in graphs stand whatever the document holds.
  try {
    QuestContent::loadDialoguesFromJsonString(text);
  } catch (const ContentError&) {
    // Rebuilt before the error goes on, so a caller that catches it finds a catalog matching the
    // records the loader now holds. The bare throw passes on the same exception.
    rebuildFromContent();
    throw;
  }
  rebuildFromContent();
}

void DialogueCatalog::syncFromContent() {
  rebuildFromContent();
}

// Taking over the current generation keeps the catalog empty, since fresh() then sees nothing to
// rebuild. The graphs return with the next content change, sync or install; the installed builder
// is kept.
void DialogueCatalog::clear() {
  graphs().clear();
  state().generation = QuestContent::generation();
}

// One builder is held at a time: a second call replaces the first, and null removes its graphs.
// The parameter hides the function graphs() in this body.
void DialogueCatalog::installBuiltInGraphs(BuiltInGraphs graphs) {
  gBuiltInGraphs = graphs;
  rebuildFromContent();
}

const DialogueGraph* DialogueCatalog::graphFor(std::string_view npcId) {
  return fresh().get(std::string(npcId));
}

const OrderedMap<std::string, DialogueGraph>& DialogueCatalog::byNpcId() {
  return fresh();
}

DialogueGraph BackpackDialogue::graph() {
  DialogueGraph g;
  const std::string full = BackpackUpgrade::flagFor(BackpackUpgrade::kTiers.back());
  // This entry must stand before the offer: the first match opens the talk, and the offer has no
  // conditions, so it would otherwise greet a full pack too.
  g.entries.push_back(DialogueEntry{"full", {StoryCondition{StoryConditionKind::flag, full}}});
  g.entries.push_back(DialogueEntry{"offer", {}});
  DialogueNode offer;
  offer.key = "offer";
  // The slot counts in this line and in the one for "full" are fixed text; the choices below take
  // theirs from kTiers.
  offer.text =
      "Bursting at the seams, that pack. I stitch ten more pockets in at a time, up to 105 slots. Good leather is "
      "not cheap, mind.";
  const BackpackTier* previous = nullptr;
  // Each tier needs the flag of the one before and hides once its own is set. With three tiers and
  // only the first flag set, the first is hidden, the second shows and the third waits for the
  // second. The tiers are taken by reference because previous keeps the address of one into the
  // next round.
  for (const BackpackTier& tier : BackpackUpgrade::kTiers) {
    DialogueChoice c;
    c.id = "expand_" + std::to_string(tier.slots);
    c.label = "Stitch it to " + std::to_string(tier.slots) + " slots (" + BackpackUpgrade::formatGold(tier.priceGold) +
              " gold)";
    c.action = DialogueAction::close;
    c.effects.push_back(DialogueEffect{DialogueEffectKind::backpackUpgrade, std::to_string(tier.slots)});
    if (previous != nullptr)
      c.when.push_back(StoryCondition{StoryConditionKind::flag, BackpackUpgrade::flagFor(*previous)});
    c.when.push_back(StoryCondition{StoryConditionKind::notFlag, BackpackUpgrade::flagFor(tier)});
    offer.choices.push_back(std::move(c));
    previous = &tier;
  }
  offer.choices.push_back(DialogueChoice{"leave", "Not now.", std::nullopt, DialogueAction::close, {}, {}});
  DialogueNode done;
  done.key = "full";
  done.text = "A hundred and five pockets! Not a stitch more will fit on that pack, friend.";
  done.choices.push_back(DialogueChoice{"leave", "Thanks, Tobin.", std::nullopt, DialogueAction::close, {}, {}});
  g.nodes.insert_or_assign("offer", std::move(offer));
  g.nodes.insert_or_assign("full", std::move(done));
  return g;
}

}  // namespace quill::sim
