#include "sim/server/admin_command_authority.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "sim/core/text.h"
#include "sim/party/arena_authority.h"
#include "sim/party/night_reign_authority.h"
#include "sim/protocol/messages_movement.h"
#include "sim/server/chat_authority.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace {

constexpr std::array<std::string_view, 17> kCommandWords = {
    "/nightreign", "/item", "/rites", "/skins", "/commands", "/forgekit", "/monster", "/unlockwarps", "/tp",
    "/tpplayer",   "/tpto", "/where", "/invisible", "/questline", "/time", "/rain", "/levelup",
};
constexpr std::array<std::string_view, 6> kServed = {"/commands", "/where",   "/tp",
                                                     "/invisible", "/levelup", "/nightreign"};

std::vector<std::string> wordsOf(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

std::optional<std::int64_t> parseInt(std::string_view s) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

SimEvent refuse(const std::string& actorId, const char* code) { return ChatRejectedEvent{actorId, code}; }
SimEvent applied(const std::string& actorId, std::string_view command, std::string message) {
  return AdminCommandAppliedEvent{actorId, std::string(command), std::move(message)};
}

std::vector<SimEvent> teleport(HeadlessDungeonState& world, HeadlessActor& a, const std::vector<std::string>& w) {
  if (w.size() != 4) return {refuse(a.id, "admin_tp_usage")};
  const auto x = parseInt(w[1]), y = parseInt(w[2]), z = parseInt(w[3]);
  if (!x || !y || !z) return {refuse(a.id, "admin_tp_usage")};
  if (!world.authorityHasFloor(*z)) return {refuse(a.id, "admin_tp_unknown_floor")};
  if (a.hp <= 0) return {refuse(a.id, "admin_tp_dead")};
  if (!world.canWalkTile(*z, *x, *y, {.exceptActorId = a.id})) return {refuse(a.id, "admin_tp_blocked")};
  a.floorId = *z;
  a.x = static_cast<double>(*x) * 16.0;
  a.y = static_cast<double>(*y) * 16.0;
  a.clearStepContact();
  world.syncActorOccupancy(a.id);
  return {SimEvent(TravelEvent{a.id, *z, *x, *y}),
          applied(a.id, "/tp", "Teleported to " + w[1] + ", " + w[2] + " on floor " + w[3] + ".")};
}

std::vector<SimEvent> levelUp(HeadlessDungeonState& world, HeadlessActor& a, const std::vector<std::string>& w) {
  std::string targetId = a.id;
  std::optional<std::int64_t> levels;
  if (w.size() == 2) {
    levels = parseInt(w[1]);
  } else if (w.size() == 3) {
    const HeadlessActor* target = ChatAuthority::resolveActorByName("", w[1], world);
    if (target == nullptr) return {refuse(a.id, "unknown_player")};
    targetId = target->id;
    levels = parseInt(w[2]);
  }
  if (!levels || *levels < 1) return {refuse(a.id, "admin_levelup_usage")};
  const HeadlessActor* target = world.actorState(targetId);
  const std::int64_t before = world.levelOf(*target);
  if (before >= 10000) return {refuse(a.id, "admin_levelup_max")};
  auto [events, after] = world.adminGrantLevels(targetId, *levels);
  events.push_back(applied(a.id, "/levelup", target->name + " is now level " + std::to_string(after) + "."));
  return events;
}

// "/nightreign [seconds]": 120 s when no number is given; below 35 s the
// players would have no time to enlist.
std::vector<SimEvent> nightReign(HeadlessDungeonState& world, HeadlessActor& a, const std::vector<std::string>& w) {
  std::int64_t seconds = 120;
  if (w.size() == 2) {
    const auto n = parseInt(w[1]);
    if (!n) return {refuse(a.id, "admin_nightreign_usage")};
    seconds = *n;
  } else if (w.size() != 1) {
    return {refuse(a.id, "admin_nightreign_usage")};
  }
  if (seconds < 35) return {refuse(a.id, "admin_nightreign_usage")};
  return {applied(a.id, "/nightreign", NightReignAuthority::scheduleAdminStart(world, seconds))};
}

}  // namespace

bool AdminCommandAuthority::isAdminCommand(std::string_view text) {
  const std::string line = toLowerAscii(trimAscii(text));
  if (line == "/arenaclear" || line == "/activityclear") return true;
  const std::string first = line.substr(0, line.find_first_of(" \t"));
  return std::find(kCommandWords.begin(), kCommandWords.end(), first) != kCommandWords.end();
}

std::optional<std::string> AdminCommandAuthority::unknownToServerNotice(std::string_view text) {
  if (!isAdminCommand(text)) return std::nullopt;
  const std::string line = toLowerAscii(trimAscii(text));
  return "This server does not know " + line.substr(0, line.find_first_of(" \t")) + ". It was sent as chat.";
}

std::optional<SimEvent> AdminCommandAuthority::rejectUnlessAdmin(const HeadlessActor& actor) {
  if (actor.isAdmin) return std::nullopt;
  return refuse(actor.id, "admin_only");
}

std::vector<std::string_view> AdminCommandAuthority::served() { return {kServed.begin(), kServed.end()}; }

std::optional<std::vector<SimEvent>> AdminCommandAuthority::tryApply(const ChatIntent& intent,
                                                                     HeadlessDungeonState& world) {
  if (!isAdminCommand(intent.text)) return std::nullopt;
  if (auto cleared = ArenaAuthority::tryApplyClearCommand(intent, world)) return cleared;
  const std::vector<std::string> w = wordsOf(trimAscii(intent.text));
  const std::string word = toLowerAscii(w.front());
  if (std::find(kServed.begin(), kServed.end(), word) == kServed.end()) return std::nullopt;
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr) return std::vector<SimEvent>{refuse(intent.actorId, "admin_no_actor")};
  if (auto refusal = rejectUnlessAdmin(*a)) return std::vector<SimEvent>{*refusal};
  if (word == "/where") {
    return std::vector<SimEvent>{applied(a->id, word,
                                         "Floor " + std::to_string(a->floorId) + " at " + std::to_string(a->tileX()) +
                                             ", " + std::to_string(a->tileY()) + ".")};
  }
  if (word == "/tp") return teleport(world, *a, w);
  if (word == "/levelup") return levelUp(world, *a, w);
  if (word == "/nightreign") return nightReign(world, *a, w);
  if (word == "/invisible") {
    bool on = !a->invisible;
    if (w.size() == 2 && toLowerAscii(w[1]) == "on") {
      on = true;
    } else if (w.size() == 2 && toLowerAscii(w[1]) == "off") {
      on = false;
    } else if (w.size() != 1) {
      return std::vector<SimEvent>{refuse(a->id, "admin_invisible_usage")};
    }
    world.adminSetInvisible(a->id, on);
    return std::vector<SimEvent>{applied(a->id, word, on ? "You are invisible." : "You are visible again.")};
  }
  std::string list;
  for (const std::string_view c : kServed) list += (list.empty() ? "" : ", ") + std::string(c);
  return std::vector<SimEvent>{applied(a->id, word, "Commands: " + list + ".")};
}

}  // namespace quill::sim
