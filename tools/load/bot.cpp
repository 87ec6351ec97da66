#include "tools/load/bot.h"

#include <algorithm>
#include <array>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <cstdlib>
#include <functional>
#include <istream>
#include <nlohmann/json.hpp>

#include "imports/coop_world_content.h"
#include "sim/core/asset_bundle.h"
#include "sim/server/shard_world.h"
#include "sim/world/headless_dungeon_state.h"

namespace quill::load {

namespace {
using Json = nlohmann::json;
}  // namespace

TownMap::TownMap(const std::string& contentDir) {

  // The catalogs under the world (items, spells, weapon holds, creatures)
  // read the program's bundle, not the one given for the world's files:
  // left at its default, that one looks in the current folder, and the
  // tool failed when started anywhere but the source tree.
  auto bundle = std::make_shared<quill::sim::FolderAssetBundle>(contentDir);
  quill::sim::setApplicationAssetBundle(bundle);
  const quill::sim::CoopWorldContent content = quill::sim::loadCoopWorldContent(bundle.get());
  quill::sim::ShardWorld world(content, 1, 1'700'000'000'000);
  const quill::sim::HeadlessDungeonState& state = world.world();
  if (const auto* layer = state.floorObstacles(kTownFloor)) {
    _width = layer->width();
    _height = layer->height();
  }
  _open.resize(static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height));
  for (std::int64_t y = 0; y < _height; ++y) {
    for (std::int64_t x = 0; x < _width; ++x) {
      // Where the world stands its fixed bodies (keepers, guards) at start
      // counts as taken too: the client's map claims them.
      _open[index(x, y)] = state.canWalkTile(kTownFloor, x, y);
    }
  }
}

void Bot::countFields(std::string_view kind, simdjson::dom::object o) {
  for (const auto [key, value] : o) {
    fields[std::string(kind) + "." + std::string(key)] += key.size() + 4 + simdjson::minify(value).size();
  }
}

std::uint64_t Bot::tileKey(std::int64_t f, std::int64_t tx, std::int64_t ty) {
  return (static_cast<std::uint64_t>(f & 0xFFFF) << 48) ^ (static_cast<std::uint64_t>(tx & 0xFFFFFF) << 24) ^
         static_cast<std::uint64_t>(ty & 0xFFFFFF);
}

void Bot::claim(const std::string& id, std::int64_t f, std::int64_t tx, std::int64_t ty) {
  if (id == actorId) return;
  unclaim(id);
  others[id] = {f, tx, ty};
  ++taken[tileKey(f, tx, ty)];
}

void Bot::unclaim(const std::string& id) {
  const auto it = others.find(id);
  if (it == others.end()) return;
  const auto t = taken.find(tileKey(it->second.floor, it->second.x, it->second.y));
  if (t != taken.end() && --t->second <= 0) taken.erase(t);
  others.erase(it);
}

bool Bot::mayEnter(std::int64_t tx, std::int64_t ty) const {
  return map.open(floor, tx, ty) && !taken.contains(tileKey(floor, tx, ty));
}

void Bot::send(std::string line) {
  out.push_back(std::move(line) + "\n");
  if (!writing) flush();
}

void Bot::flush() {
  writing = true;
  asio::async_write(socket, asio::buffer(out.front()), [self = shared_from_this()](auto ec, std::size_t) {
    self->out.pop_front();
    self->writing = false;
    if (!ec && !self->out.empty()) self->flush();
  });
}

void Bot::start(std::uint16_t port) {
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  socket.set_option(tcp::no_delay(true));
  send(Json{{"t", "sim_hello"},
            {"clientSimVersion", 1},
            {"name", "bot"},
            {"shardId", "world-1"},
            {"token", token},
            {"characterId", characterId}}
           .dump());
  read();
}

void Bot::read() {
  asio::async_read_until(socket, in, '\n', [self = shared_from_this()](auto ec, std::size_t n) {
    if (ec) {
      self->closed = true;
      return;
    }
    self->bytes.fetch_add(n, std::memory_order_relaxed);
    std::string line(n, '\0');
    std::istream is(&self->in);
    is.read(line.data(), static_cast<std::streamsize>(line.size()));
    if (self->lineLog && self->linesLeft > 0) {
      --self->linesLeft;
      *self->lineLog << line;
      if (self->linesLeft == 0) self->lineLog.reset();
    }
    self->onLine(line);
    self->read();
  });
}

std::int64_t Bot::intOf(simdjson::dom::element e, std::string_view key, std::int64_t fallback) {
  std::int64_t v = 0;
  return e[key].get_int64().get(v) == simdjson::SUCCESS ? v : fallback;
}

std::string_view Bot::textOf(simdjson::dom::element e, std::string_view key) {
  std::string_view v;
  return e[key].get_string().get(v) == simdjson::SUCCESS ? v : std::string_view();
}

std::string Bot::moveSource(simdjson::dom::element e) const {
  if (textOf(e, "actorId") == actorId) return "own";
  const std::int64_t d = std::max(std::abs(intOf(e, "fromX", x) - x), std::abs(intOf(e, "fromY", y) - y));
  if (d <= 1) return "other, 0-1 tiles";
  if (d <= 3) return "other, 2-3 tiles";
  if (d <= 6) return "other, 4-6 tiles";
  if (d <= 12) return "other, 7-12 tiles";
  return "other, past 12 tiles";
}

void Bot::onLine(const std::string& line) {
  simdjson::dom::element m;
  if (home.parser.parse(line).get(m) != simdjson::SUCCESS) return;
  const std::string_view t = textOf(m, "t");
  if (t == "sim_events") {
    simdjson::dom::array events;
    if (m["events"].get_array().get(events) != simdjson::SUCCESS) return;
    // The client acknowledges every batch it applies, so the server lets
    // go of it instead of keeping its whole log of batches.
    send("{\"t\":\"sim_ack\",\"tick\":" + std::to_string(intOf(m, "tick", 0)) +
         ",\"batchSeq\":" + std::to_string(intOf(m, "batchSeq", 0)) + "}");
    std::uint64_t inner = 0;
    for (simdjson::dom::element e : events) {
      const std::string_view type = textOf(e, "type");
      if (sampled) {
        const std::uint64_t size = simdjson::minify(e).size() + 1;
        kinds[std::string(type)] += size;
        ++counts[std::string(type)];
        if (type == "move_started") movesBySource[moveSource(e)] += size;
        inner += size;
        simdjson::dom::object o;
        if (e.get_object().get(o) == simdjson::SUCCESS) countFields(type, o);
      }
      onEvent(type, e);
    }
    // The envelope is what the line holds beyond its events, so the kinds
    // add up to the line; an event written longer here than on the wire
    // takes it from the envelope's share rather than adding to the total.
    if (sampled) {
      sampledBytes += line.size();
      envelopeBytes += static_cast<std::int64_t>(line.size()) - static_cast<std::int64_t>(inner);
    }
    return;
  }
  if (sampled) {
    kinds[std::string(t)] += line.size();
    ++counts[std::string(t)];
    sampledBytes += line.size();
    simdjson::dom::object pose;
    if (t == "sim_pose" && m["pose"].get_object().get(pose) == simdjson::SUCCESS) countFields("sim_pose.pose", pose);
    // What the armour a pose shows costs of it: its key, its list and the comma before it.
    simdjson::dom::element worn;
    if (t == "sim_pose" && m["pose"]["auras"]["worn"].get(worn) == simdjson::SUCCESS) {
      wornBytes += std::string_view(R"(,"worn":)").size() + simdjson::minify(worn).size();
    }
  }
  if (t == "sim_error" && !welcomed.load(std::memory_order_relaxed) && refusal.empty()) {
    refusal = std::string(textOf(m, "message"));
    if (refusal.empty()) refusal = "(no message)";
  }
  if (t == "sim_welcome") {
    actorId = std::string(textOf(m, "actorId"));
    send(R"({"t":"sim_ready"})");
    welcomed.store(true);
    beat();
  } else if (t == "sim_snapshot") {
    simdjson::dom::element actor;
    if (m["actor"].get(actor) == simdjson::SUCCESS && actor.is_object()) {
      floor = intOf(actor, "floorId", floor);
      x = intOf(actor, "tileX", x);
      y = intOf(actor, "tileY", y);
      if (spreadTo && textOf(m, "snapshotReason") == "login") askToBePlaced();
    }
    simdjson::dom::array players;
    if (m["players"].get_array().get(players) == simdjson::SUCCESS && textOf(m, "snapshotReason") != "online_roster") {
      for (const auto& [id, place] : std::map<std::string, Place>(others.begin(), others.end())) unclaim(id);
      for (simdjson::dom::element p : players) {
        claim(std::string(textOf(p, "actorId")), intOf(p, "floorId", 0), intOf(p, "tileX", 0), intOf(p, "tileY", 0));
      }
    }
  }
}

void Bot::onEvent(std::string_view type, simdjson::dom::element e) {
  const std::string id(textOf(e, "actorId"));
  if (type == "move_started" || type == "actor_pulled" || type == "travel" || type == "actor_joined") {
    const std::int64_t f = intOf(e, "floorId", floor), tx = intOf(e, "toX", 0), ty = intOf(e, "toY", 0);
    if (id != actorId) {
      claim(id, f, tx, ty);
      return;
    }
    floor = f;
    x = tx;
    y = ty;
    // The world puts a teleported player on the free tile nearest the one
    // asked for (another player or an NPC may stand on it).
    if (type == "travel" && spreadTo && f == kTownFloor && std::llabs(tx - spreadTo->first) <= 2 &&
        std::llabs(ty - spreadTo->second) <= 2) {
      placed = true;
    }
    // A revival puts the body somewhere with a travel.
    if (type == "travel") dead = false;
    double published = 0;
    if (type == "move_started" && e["speed"].get_double().get(published) == simdjson::SUCCESS && published > 0) {
      speed = published;
    }
  } else if (type == "actor_left") {
    unclaim(id);
  } else if (type == "chat_rejected" && id == actorId && spreadTo && !placed) {
    // Someone stood on the tile asked for (the teleport takes only a free
    // one): the next open tile beside it is asked for instead.
    const std::string_view reason = textOf(e, "reason");
    ++refused[std::string(reason)];
    if (reason == "admin_tp_blocked") moveSpreadTarget();
  } else if (type == "move_rejected" && id == actorId) {
    // The server puts the body back where it stands; the next step starts there.
    floor = intOf(e, "floorId", floor);
    x = intOf(e, "tileX", x);
    y = intOf(e, "tileY", y);
    const std::string_view reason = textOf(e, "reason");
    ++refused[std::string(reason)];
    // A fallen hero does not walk: its player asks to be revived and waits.
    if (reason == "dead" && !dead) {
      dead = true;
      send(R"({"t":"sim_intent","intent":{"type":"respawn"}})");
    }
  }
}

void Bot::moveSpreadTarget() {
  ++tpBlocked;
  int seen = 0;
  for (std::int64_t ring = 1; ring <= 3; ++ring) {
    for (std::int64_t dy = -ring; dy <= ring; ++dy) {
      for (std::int64_t dx = -ring; dx <= ring; ++dx) {
        if (std::max(std::llabs(dx), std::llabs(dy)) != ring) continue;
        if (!map.open(kTownFloor, spreadFrom.first + dx, spreadFrom.second + dy)) continue;
        if (++seen == tpBlocked) {
          spreadTo = std::make_pair(spreadFrom.first + dx, spreadFrom.second + dy);
          return;
        }
      }
    }
  }
  tpBlocked = 0;
  spreadTo = spreadFrom;
}

void Bot::askToBePlaced() {
  send(Json{{"t", "sim_intent"},
            {"intent",
             {{"type", "chat"},
              {"channel", "say"},
              {"text", "/tp " + std::to_string(spreadTo->first) + " " + std::to_string(spreadTo->second) + " " +
                           std::to_string(kTownFloor)}}}}
           .dump());
}

void Bot::beat() {
  heartbeatTimer.expires_after(std::chrono::milliseconds(1500));
  heartbeatTimer.async_wait([self = shared_from_this()](auto ec) {
    if (ec) return;
    self->send(R"({"t":"sim_intent","intent":{"type":"heartbeat"}})");
    self->beat();
  });
}

void Bot::act() {
  // A held key walks on once the step before has ended, as the client does,
  // never sooner than the bot's own pace.
  const auto pace = Clock::now() + std::chrono::milliseconds(300 + (std::hash<std::string>{}(characterId) % 100));
  timer.expires_at(std::max(pace, stepEndsAt));
  timer.async_wait([self = shared_from_this()](auto ec) {
    if (ec) return;
    self->step();
    self->act();
  });
}

void Bot::step() {
  if (!welcomed.load(std::memory_order_relaxed) || dead) return;
  ++steps;
  if (spreadTo && !placed && steps % 10 == 0) askToBePlaced();
  // Four steps one way along the row, four back; a player finding the way
  // taken steps aside, or turns back, and one boxed in waits.
  const int along = (steps / 4) % 2 == 0 ? 1 : -1;
  const int aside = steps % 2 == 0 ? 1 : -1;
  const std::array<std::pair<int, int>, 4> ways = {{{along, 0}, {0, aside}, {0, -aside}, {-along, 0}}};
  const auto way = std::find_if(ways.begin(), ways.end(), [this](const auto& d) {
    return mayEnter(x + d.first, y + d.second);
  });
  if (way == ways.end()) {
    ++held;
    return;
  }
  const auto [dirX, dirY] = *way;
  ++sent;
  send(Json{{"t", "sim_intent"},
            {"intent",
             {{"type", "move_start"},
              {"floorId", floor},
              {"fromX", x},
              {"fromY", y},
              {"dirX", dirX},
              {"dirY", dirY},
              {"moveSeq", ++seq}}}}
           .dump());
  // The client walks before the answer; a refusal puts it back.
  x += dirX;
  y += dirY;
  facingX = dirX;
  facingY = dirY;
  stepEndsAt = Clock::now() + std::chrono::microseconds(static_cast<std::int64_t>(16.0 / speed * 1e6));
  if (steps % 5 == 0) {
    send(R"({"t":"sim_intent","intent":{"type":"heartbeat"}})");
    if (!target.empty()) {
      send(Json{{"t", "sim_intent"}, {"intent", {{"type", "attack_actor"}, {"targetActorId", target}}}}.dump());
    }
  }
}

void Bot::pose() {
  poseTimer.expires_after(std::chrono::milliseconds(100));
  poseTimer.async_wait([self = shared_from_this()](auto ec) {
    if (ec) return;
    if (self->welcomed.load(std::memory_order_relaxed)) {
      const std::tuple<std::int64_t, int, int> shown{self->floor, self->facingX, self->facingY};
      const bool changed = !self->shownPose || *self->shownPose != shown;
      if (changed || self->floodPoses) {
        self->shownPose = shown;
        const double glide = self->floodPoses ? static_cast<double>(++self->glide % 8) : 0.0;
        self->send(Json{{"t", "sim_pose"},
                        {"pose",
                         {{"floorId", self->floor},
                          {"x", static_cast<double>(self->x * 16) + glide},
                          {"y", static_cast<double>(self->y * 16)},
                          {"hp", 100},
                          {"maxHp", 100},
                          {"facingX", self->facingX},
                          {"facingY", self->facingY},
                          {"moving", true},
                          {"level", 1}}}}
                       .dump());
      }
    }
    self->pose();
  });
}

}  // namespace quill::load
