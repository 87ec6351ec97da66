#include "sim/server/admin_command_authority.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "sim/core/text.h"
#include "sim/party/arena_authority.h"
#include "sim/party/night_reign_authority.h"
#include "sim/protocol/messages_movement.h"
#include "sim/quests/activity_cooldown.h"
#include "sim/server/admin_command_support.h"
#include "sim/server/chat_authority.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::sim {
namespace admin {

Line parseLine(std::string_view text) {
  Line line;
  const std::string_view trimmed = trimAscii(text);
  std::size_t i = 0;
  while (i < trimmed.size()) {
    while (i < trimmed.size() && (trimmed[i] == ' ' || trimmed[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < trimmed.size() && trimmed[i] != ' ' && trimmed[i] != '\t') ++i;
    if (i > start) line.words.emplace_back(trimmed.substr(start, i - start));
  }
  if (!line.words.empty()) {
    line.word = toLowerAscii(line.words.front());
    line.rest = std::string(trimAscii(trimmed.substr(line.words.front().size())));
  }
  return line;
}

std::optional<std::int64_t> parseInt(std::string_view s) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace admin

namespace {

using admin::applied;
using admin::Line;
using admin::parseInt;
using admin::refuse;

constexpr std::array<std::string_view, 17> kCommandWords = {
    "/nightreign", "/item", "/rites", "/skins",     "/commands",  "/forgekit", "/monster", "/unlockwarps", "/tp",
    "/tpplayer",   "/tpto", "/where", "/invisible", "/questline", "/time",     "/rain",    "/levelup",
};
// The first words this server runs; the clear commands are whole lines.
constexpr std::array<std::string_view, 17> kServedWords = {
    "/commands", "/where", "/tp",      "/tpplayer",    "/tpto", "/invisible", "/levelup",   "/nightreign",
    "/item",     "/rites", "/skins",   "/monster", "/unlockwarps", "/time", "/rain",      "/questline",
    "/forgekit",
};

// The checks every teleport shares, then the one relocation step of the
// world, so a jump by command sends the same travel and interest events as
// any other jump.
std::vector<SimEvent> teleportTo(HeadlessDungeonState& world, const HeadlessActor& admin, HeadlessActor& mover,
                                 std::int64_t x, std::int64_t y, std::int64_t z) {
  if (!world.authorityHasFloor(z)) return refuse(admin.id, "admin_tp_unknown_floor");
  if (mover.hp <= 0) return refuse(admin.id, "admin_tp_dead");
  if (!world.canWalkTile(z, x, y, {.exceptActorId = mover.id})) return refuse(admin.id, "admin_tp_blocked");
  return world.adminTeleportActor(mover.id, z, x, y);
}

std::vector<SimEvent> teleport(HeadlessDungeonState& world, HeadlessActor& a, const Line& line) {
  const auto& w = line.words;
  if (w.size() != 4) return refuse(a.id, "admin_tp_usage");
  const auto x = parseInt(w[1]), y = parseInt(w[2]), z = parseInt(w[3]);
  if (!x || !y || !z) return refuse(a.id, "admin_tp_usage");
  std::vector<SimEvent> events = teleportTo(world, a, a, *x, *y, *z);
  if (events.size() == 1 && events.front().is<ChatRejectedEvent>()) return events;
  events.push_back(applied(a.id, "/tp", "Teleported to " + w[1] + ", " + w[2] + " on floor " + w[3] + "."));
  return events;
}

// A character's name has up to three words, so a command that names one
// reads its words as name parts: a part is one word, or a run of words in
// quotes ('Bea Quill' or "Bea Quill"). A quote opens only at the start of a
// word, so an apostrophe inside a name stays part of it. Nothing when a
// quote is left open.
std::optional<std::vector<std::string>> nameParts(std::string_view rest) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  const auto blank = [&](std::size_t at) { return rest[at] == ' ' || rest[at] == '\t'; };
  while (i < rest.size()) {
    while (i < rest.size() && blank(i)) ++i;
    if (i >= rest.size()) break;
    const char quote = rest[i];
    if (quote == '\'' || quote == '"') {
      std::size_t close = rest.find(quote, i + 1);
      // The closing quote ends a word: "'Bea Quill's'" keeps the inner one.
      while (close != std::string_view::npos && close + 1 < rest.size() && !blank(close + 1)) {
        close = rest.find(quote, close + 1);
      }
      if (close == std::string_view::npos) return std::nullopt;
      const Line inner = admin::parseLine(rest.substr(i + 1, close - i - 1));
      std::string name;
      for (const std::string& word : inner.words) name += (name.empty() ? "" : " ") + word;
      if (name.empty()) return std::nullopt;
      parts.push_back(std::move(name));
      i = close + 1;
      continue;
    }
    const std::size_t start = i;
    while (i < rest.size() && !blank(i)) ++i;
    parts.emplace_back(rest.substr(start, i - start));
  }
  return parts;
}

// The character whose name is parts [from, to) joined by single blanks.
const HeadlessActor* actorNamed(const HeadlessDungeonState& world, std::string_view requesterId,
                                const std::vector<std::string>& parts, std::size_t from, std::size_t to) {
  std::string name;
  for (std::size_t i = from; i < to; ++i) name += (name.empty() ? "" : " ") + parts[i];
  return ChatAuthority::resolveActorByName(requesterId, name, world);
}

// "/tpplayer NAME X Y Z": the named character, not the administrator, moves.
std::vector<SimEvent> teleportPlayer(HeadlessDungeonState& world, HeadlessActor& a, const Line& line) {
  const auto parts = nameParts(line.rest);
  if (!parts || parts->size() < 4) return refuse(a.id, "admin_tpplayer_usage");
  const std::size_t n = parts->size();
  const std::string &sx = (*parts)[n - 3], &sy = (*parts)[n - 2], &sz = (*parts)[n - 1];
  const auto x = parseInt(sx), y = parseInt(sy), z = parseInt(sz);
  if (!x || !y || !z) return refuse(a.id, "admin_tpplayer_usage");
  const HeadlessActor* found = actorNamed(world, "", *parts, 0, n - 3);
  if (found == nullptr) return refuse(a.id, "unknown_player");
  HeadlessActor* target = world.actorState(found->id);
  const std::string name = target->name;
  std::vector<SimEvent> events = teleportTo(world, a, *target, *x, *y, *z);
  if (events.size() == 1 && events.front().is<ChatRejectedEvent>()) return events;
  events.push_back(
      applied(a.id, "/tpplayer", "Teleported " + name + " to " + sx + ", " + sy + " on floor " + sz + "."));
  return events;
}

// A free tile beside (never on) the character: orthogonal neighbours first,
// then diagonals. An invisible character claims no tile, so its own tile
// would pass the walk check and the two would share it.
std::optional<TileXY> tileBeside(const HeadlessDungeonState& world, const HeadlessActor& target,
                                 const std::string& moverId) {
  static constexpr std::array<std::array<std::int64_t, 2>, 8> kRing = {
      {{0, -1}, {-1, 0}, {1, 0}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}}};
  for (const auto& [dx, dy] : kRing) {
    const std::int64_t x = target.tileX() + dx, y = target.tileY() + dy;
    if (world.canWalkTile(target.floorId, x, y, {.exceptActorId = moverId})) return TileXY{x, y};
  }
  return std::nullopt;
}

// "/tpto TARGET" moves the administrator next to a character;
// "/tpto PLAYER TARGET" moves that player there instead. With names of
// several words the line is first read as one target, then split between
// player and target at each word in turn; the first reading that names two
// characters wins. Two names of three words are the most a line can hold.
std::vector<SimEvent> teleportBeside(HeadlessDungeonState& world, HeadlessActor& a, const Line& line) {
  static constexpr std::size_t kMostParts = 6;
  const auto parts = nameParts(line.rest);
  if (!parts || parts->empty() || parts->size() > kMostParts) return refuse(a.id, "admin_tpto_usage");
  const std::size_t n = parts->size();
  HeadlessActor* mover = &a;
  const HeadlessActor* target = actorNamed(world, a.id, *parts, 0, n);
  for (std::size_t split = 1; target == nullptr && split < n; ++split) {
    const HeadlessActor* named = actorNamed(world, "", *parts, 0, split);
    if (named == nullptr) continue;
    target = actorNamed(world, named->id, *parts, split, n);
    if (target != nullptr) mover = world.actorState(named->id);
  }
  if (target == nullptr) return refuse(a.id, "unknown_player");
  if (mover->hp <= 0) return refuse(a.id, "admin_tp_dead");
  const auto at = tileBeside(world, *target, mover->id);
  if (!at) return refuse(a.id, "admin_tpto_no_tile");
  const std::string moverName = mover->name, targetName = target->name;
  const bool self = mover == &a;
  std::vector<SimEvent> events = world.adminTeleportActor(mover->id, target->floorId, at->x, at->y);
  events.push_back(applied(
      a.id, "/tpto",
      self ? "Teleported next to " + targetName + "." : "Teleported " + moverName + " next to " + targetName + "."));
  return events;
}

std::vector<SimEvent> levelUp(HeadlessDungeonState& world, HeadlessActor& a, const Line& line) {
  // "/levelup LEVELS" or "/levelup NAME LEVELS".
  const auto parts = nameParts(line.rest);
  if (!parts) return refuse(a.id, "admin_levelup_usage");
  std::string targetId = a.id;
  std::optional<std::int64_t> levels;
  if (parts->size() == 1) {
    levels = parseInt(parts->front());
  } else if (parts->size() >= 2) {
    const HeadlessActor* target = actorNamed(world, "", *parts, 0, parts->size() - 1);
    if (target == nullptr) return refuse(a.id, "unknown_player");
    targetId = target->id;
    levels = parseInt(parts->back());
  }
  if (!levels || *levels < 1) return refuse(a.id, "admin_levelup_usage");
  const HeadlessActor* target = world.actorState(targetId);
  const std::int64_t before = world.levelOf(*target);
  if (before >= 10000) return refuse(a.id, "admin_levelup_max");
  auto [events, after] = world.adminGrantLevels(targetId, *levels);
  events.push_back(applied(a.id, "/levelup", target->name + " is now level " + std::to_string(after) + "."));
  return events;
}

// "/nightreign [seconds]": 120 s when no number is given; below 35 s the
// players would have no time to enlist.
std::vector<SimEvent> nightReign(HeadlessDungeonState& world, HeadlessActor& a, const Line& line) {
  const auto& w = line.words;
  std::int64_t seconds = 120;
  if (w.size() == 2) {
    const auto n = parseInt(w[1]);
    if (!n) return refuse(a.id, "admin_nightreign_usage");
    seconds = *n;
  } else if (w.size() != 1) {
    return refuse(a.id, "admin_nightreign_usage");
  }
  if (seconds < 35) return refuse(a.id, "admin_nightreign_usage");
  return {applied(a.id, "/nightreign", NightReignAuthority::scheduleAdminStart(world, seconds))};
}

std::vector<SimEvent> invisible(HeadlessDungeonState& world, HeadlessActor& a, const Line& line) {
  const auto& w = line.words;
  bool on = !a.invisible;
  if (w.size() == 2 && toLowerAscii(w[1]) == "on") {
    on = true;
  } else if (w.size() == 2 && toLowerAscii(w[1]) == "off") {
    on = false;
  } else if (w.size() != 1) {
    return refuse(a.id, "admin_invisible_usage");
  }
  world.adminSetInvisible(a.id, on);
  return {applied(a.id, "/invisible", on ? "You are invisible." : "You are visible again.")};
}

std::vector<SimEvent> where(HeadlessActor& a) {
  return {applied(a.id, "/where",
                  "Floor " + std::to_string(a.floorId) + " at " + std::to_string(a.tileX()) + ", " +
                      std::to_string(a.tileY()) + ".")};
}

// What every player may type (the chat's own commands: yell, whisper and
// the party's), then, for an administrator, what this server runs for them;
// a player is told the rest is not theirs rather than refused, so the one
// command anyone may try always answers.
std::vector<SimEvent> commands(HeadlessActor& a) {
  const std::string text = "You may use: /y TEXT to yell to everyone within " + std::to_string(kYellRangeTiles) +
                           " tiles, /w NAME TEXT to whisper to one player, /invite NAME, /kick NAME, /leave, "
                           "/accept and /decline for a party, /commands.";
  if (!a.isAdmin) return {applied(a.id, "/commands", text + " The other commands are for administrators.")};
  std::string list;
  for (const std::string_view c : AdminCommandAuthority::served()) {
    if (c == "/commands") continue;
    list += (list.empty() ? "" : ", ") + std::string(c);
  }
  return {applied(a.id, "/commands", text + " Administrator commands: " + list + ".")};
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
  return ChatRejectedEvent{actor.id, "admin_only"};
}

std::vector<std::string_view> AdminCommandAuthority::served() {
  std::vector<std::string_view> words(kServedWords.begin(), kServedWords.end());
  words.emplace_back("/arenaclear");
  words.emplace_back("/activityclear");
  return words;
}

std::optional<std::vector<SimEvent>> AdminCommandAuthority::tryApply(const ChatIntent& intent,
                                                                     HeadlessDungeonState& world) {
  if (!isAdminCommand(intent.text)) return std::nullopt;
  if (auto cleared = ArenaAuthority::tryApplyClearCommand(intent, world)) return cleared;
  if (auto cleared = DezoduActivityCooldown::tryApplyClearCommand(intent, world)) return cleared;
  const Line line = admin::parseLine(intent.text);
  if (std::find(kServedWords.begin(), kServedWords.end(), line.word) == kServedWords.end()) return std::nullopt;
  HeadlessActor* a = world.actorState(intent.actorId);
  if (a == nullptr) return refuse(intent.actorId, "admin_no_actor");
  if (line.word == "/commands") return commands(*a);
  // The right is the flag the server set from the account's verified role;
  // nothing in the line or the intent can grant it.
  if (auto refusal = rejectUnlessAdmin(*a)) return std::vector<SimEvent>{*refusal};
  const std::string& word = line.word;
  if (word == "/where") return where(*a);
  if (word == "/tp") return teleport(world, *a, line);
  if (word == "/tpplayer") return teleportPlayer(world, *a, line);
  if (word == "/tpto") return teleportBeside(world, *a, line);
  if (word == "/levelup") return levelUp(world, *a, line);
  if (word == "/nightreign") return nightReign(world, *a, line);
  if (word == "/invisible") return invisible(world, *a, line);
  if (word == "/item") return admin::item(world, *a, line);
  if (word == "/forgekit") return admin::forgeKit(world, *a, line);
  if (word == "/rites") return admin::rites(world, *a, line);
  if (word == "/skins") return admin::skins(world, *a, line);
  if (word == "/monster") return admin::monster(world, *a, line);
  if (word == "/unlockwarps") return admin::unlockWarps(world, *a, line);
  if (word == "/time") return admin::time(world, *a, line);
  if (word == "/rain") return admin::rain(world, *a, line);
  if (word == "/questline") return admin::questLine(world, *a, line);
  return commands(*a);
}

}  // namespace quill::sim
