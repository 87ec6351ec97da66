// quillmoor-soak: simulated players against a real quillmoor-server making
// random trades, market offers and purchases, stash moves, drops that
// another player picks up, and sales to and purchases from a merchant,
// some of them just after the player put its knife on or took it off,
// while the server is killed with SIGKILL at random moments and started
// again. After every kill, with the server down, the store itself is read
// and checked: no item instance lies in two places, each character holds
// its knife once (worn or in the bag), no account holds more
// gems than were ever given, and the worth of everything (the gold in
// purses, stashes, market escrow and inboxes, the market's burned fees,
// every gem at the merchant's price and every rune at what it cost) is what
// it was at the start, since a sale only turns a gem into its price and a
// purchase gold into a rune. Only what lay on the ground, or was picked up
// and not yet stored, may be lost by a kill, as the world it lay in is:
// the worth may fall by that much at most, and never rise. Anything
// duplicated or lost by a commit that a kill cut short shows there. Each
// account on its own must also hold, in gold, gems and runes, what the log
// of the operations the server answered as done says: a deal the server
// confirmed and then lost, or one it stored for the wrong player, shows
// there even when the sum is right.
//
// A third of the players stand by the Quill Watch stash and trade among
// themselves there; a third by the Upper Ward's auctioneer, who trade and
// deal on the market; a third by Ulf the merchant, who buy from him. Every
// player sells to the merchant and drops gems for a neighbour to pick up.
// Each player starts with gold and gems and stands beside its partners, so
// most operations do something; the summary tells how many did.
//
// The tool prints one line per check and a summary; it exits 1 when a check
// failed, 2 when the run could not be set up.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <CLI/CLI.hpp>
#include <array>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "server/stores.h"
#include "sim/protocol/actor_binding.h"


#include "tools/soak/soak_support.h"

namespace {

using namespace soak;

// ---- The run -----------------------------------------------------------------

struct Counts {
  std::map<std::string, int> done, refused;
  // Operations that found nothing to do (no gems, no gold, no partner), by kind.
  std::map<std::string, int> idle;
  // Operations run, and those in which the server carried out at least one step.
  int tried = 0, effective = 0;
  int kills = 0, checks = 0, failures = 0;
  // Accounts compared with the log at a check, and those left to the
  // whole-worth check because their last operation was cut off unanswered.
  int accountsChecked = 0, unsure = 0;
};

class Soak {
 public:
  explicit Soak(Options o) : _o(std::move(o)), _random(_o.seed) {}

  int run() {
    std::filesystem::create_directories(_o.dataDir);
    {
      ServerProcess first(_o, base());
      for (int i = 0; i < _o.players; ++i) signUp(first, i);
    }
    seed();
    const Tally start = tallyStore(_o, _players);
    _worth = start.worth();
    _gemsEver = start.gems;
    _ledger = start.byAccount;
    _burned = start.burned;
    std::printf("start: %d players, worth %lld (gold %lld, %lld gems)\n", _o.players,
                static_cast<long long>(_worth), static_cast<long long>(start.gold),
                static_cast<long long>(start.gems));
    std::set<int> killAt;
    std::vector<double> killTimes;
    if (_o.seconds > 0) {
      std::uniform_real_distribution<double> when(0.05 * _o.seconds, 0.95 * _o.seconds);
      for (int k = 0; k < _o.kills; ++k) killTimes.push_back(when(_random));
      std::sort(killTimes.begin(), killTimes.end());
    } else {
      std::uniform_int_distribution<int> when(1, std::max(1, _o.operations - 1));
      while (static_cast<int>(killAt.size()) < std::min(_o.kills, std::max(0, _o.operations - 1))) {
        killAt.insert(when(_random));
      }
    }
    const auto started = std::chrono::steady_clock::now();
    std::size_t nextKill = 0;
    auto server = std::make_unique<ServerProcess>(_o, base());
    connectAll(*server);
    for (int op = 0; op < _o.operations; ++op) {
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      if (_o.seconds > 0 && elapsed >= _o.seconds && nextKill == killTimes.size()) break;
      bool kill = killAt.contains(op);
      if (nextKill < killTimes.size() && elapsed >= killTimes[nextKill]) {
        kill = true;
        ++nextKill;
      }
      const bool during = kill && coin();
      if (during) server->killSoon(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40'000)(_random)));
      const int doneBefore = doneCount(), refusedBefore = refusedCount();
      const char* what = operate();
      ++_counts.tried;
      if (doneCount() > doneBefore) ++_counts.effective;
      if (doneCount() == doneBefore && refusedCount() == refusedBefore) ++_counts.idle[what];
      for (Player& p : _players) refresh(p);
      if (kill) {
        if (during) {
          server->joinKiller();
        } else {
          server->kill();
        }
        ++_counts.kills;
        for (Player& p : _players) p.link.reset();
        check(op, during ? "killed during an operation" : "killed between operations");
        server = std::make_unique<ServerProcess>(_o, base());
        connectAll(*server);
      }
    }
    server->kill();
    ++_counts.kills;
    for (Player& p : _players) p.link.reset();
    check(_counts.tried, "killed at the end");
    report();
    return _counts.failures == 0 ? 0 : 1;
  }

 private:
  [[nodiscard]] std::uint16_t base() const { return static_cast<std::uint16_t>(_o.portBase); }
  [[nodiscard]] int doneCount() const {
    int n = 0;
    for (const auto& [what, count] : _counts.done) n += count;
    return n;
  }
  [[nodiscard]] int refusedCount() const {
    int n = 0;
    for (const auto& [what, count] : _counts.refused) n += count;
    return n;
  }
  bool coin() { return std::uniform_int_distribution<int>(0, 1)(_random) == 1; }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_random); }
  std::int64_t between(std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(_random);
  }

  void signUp(ServerProcess& server, int i) {
    Player p;
    p.user = "soak_" + std::to_string(i);
    p.group = i % 3;
    const auto reg = httpCall(server.http(), "POST", "/auth/register",
                              Json{{"username", p.user}, {"password", "soak password"}, {"email", p.user + "@soak.test"}});
    if (reg.status != 201) throw std::runtime_error("sign-up refused: " + reg.body.dump());
    const auto login =
        httpCall(server.http(), "POST", "/auth/login", Json{{"username", p.user}, {"password", "soak password"}});
    p.token = login.body.value("token", "");
    p.accountId = login.body.value("accountId", "");
    const auto made = httpCall(server.http(), "POST", "/characters",
                               Json{{"name", "Soak " + std::to_string(i)}, {"sheet", Json::object()}}, p.token);
    if (made.status != 201) throw std::runtime_error("character refused: " + made.body.dump());
    p.characterId = made.body.value("id", "");
    p.actorId = quill::sim::actorIdForCharacter(p.characterId);
    // Stash players stand in a column beside the stash chest, market players
    // beside the auctioneer, merchant players in a row before Ulf; two of a
    // group stand side by side, as a trade and a pickup of the other's drop need.
    const std::int64_t slot = i / 3;
    const std::int64_t around = slot % 2 == 0 ? slot / 2 : -(slot + 1) / 2;
    if (p.group == 0) {
      // The stash opens only to those on a tile beside its chest; past the
      // seven such tiles, players stand apart and only trade and drop.
      constexpr std::array<std::array<std::int64_t, 2>, 7> kBesideStash = {
          {{109, 72}, {109, 73}, {110, 73}, {111, 73}, {111, 72}, {111, 71}, {110, 71}}};
      p.floor = 100;
      p.x = slot < 7 ? kBesideStash[static_cast<std::size_t>(slot)][0] : 108;
      p.y = slot < 7 ? kBesideStash[static_cast<std::size_t>(slot)][1] : 65 + slot;
    } else if (p.group == 1) {
      p.floor = 101;
      p.x = 99;
      p.y = 100 + slot;
    } else {
      p.floor = 100;
      p.x = 112 + around;
      p.y = 76;
    }
    _players.push_back(std::move(p));
  }

  // Each character gets its purse and gems in its stored sheet, as an
  // operator could set them, while the server is down.
  void seed() {
    auto store = quill::server::openSqliteStore((std::filesystem::path(_o.dataDir) / "quillmoor.sqlite").string());
    for (const Player& p : _players) {
      Json rows = Json::array();
      for (std::int64_t n = 0; n < 3; ++n) rows.push_back(Json{{"itemClassId", kGem}, {"count", kStartGems / 3}});
      if (!store->saveSheet(p.accountId, p.characterId,
                            Json{{"floorId", p.floor},
                                 {"tileX", p.x},
                                 {"tileY", p.y},
                                 {"gold", kStartGold},
                                 {"inventory", rows},
                                 {"equipment", Json{{std::to_string(kBladeSlot),
                                                     Json{{"itemClassId", kBlade}, {"count", 1}}}}}})) {
        throw std::runtime_error("seed sheet not stored");
      }
    }
  }

  void connectAll(ServerProcess& server) {
    for (Player& p : _players) {
      p.link = std::make_unique<Link>(server.tcp());
      p.link->send(Json{{"t", "sim_hello"},
                        {"clientSimVersion", 1},
                        {"name", p.user},
                        {"shardId", "world-1"},
                        {"token", p.token},
                        {"characterId", p.characterId}});
      const auto welcome = p.link->event([](const Json& e) { return e.value("type", "") == "@sim_welcome"; },
                                         [](const Json&) {}, 5000ms);
      if (!welcome) throw std::runtime_error(p.user + " was not welcomed");
      p.link->send(Json{{"t", "sim_ready"}});
      const auto snap = p.link->event([](const Json& e) { return e.value("type", "") == "@sim_snapshot"; },
                                      [](const Json&) {}, 5000ms);
      if (!snap) throw std::runtime_error(p.user + " got no snapshot");
      const Json& actor = (*snap)["actor"];
      p.gold = actor.value("gold", std::int64_t{0});
      p.bag = rowsOf(actor.value("inventory", Json::array()));
      p.floor = actor.value("floorId", p.floor);
      p.x = actor.value("tileX", p.x);
      p.y = actor.value("tileY", p.y);
    }
    for (Player& p : _players) {
      if (p.group == 0) {
        p.link->intent(stashAt(p, Json{{"type", "open_stash"}}));
        (void)await(p, {"stash_updated", "stash_error"});
      } else {
        p.link->intent(Json{{"type", "interact_npc"},
                            {"npcId", p.group == 1 ? "auctioneer" : "ulf"},
                            {"requestId", "talk"}});
        (void)await(p, {"npc_interact_accepted", "npc_interact_rejected"});
      }
    }
  }

  static Json stashAt(Player& p, Json body) {
    body["floorId"] = 100;
    body["tileX"] = 110;
    body["tileY"] = 72;
    body["requestId"] = p.nextRequest();
    return body;
  }

  // The first event for the player of one of the types; every event seen on
  // the way updates what the tool knows of the player.
  std::optional<Json> await(Player& p, const std::vector<std::string>& types, std::chrono::milliseconds wait = 3000ms) {
    if (!p.link) return std::nullopt;
    return p.link->event(
        [&](const Json& e) {
          const std::string t = e.value("type", "");
          if (t == "@sim_error") return true;
          if (e.value("actorId", p.actorId) != p.actorId) return false;
          return std::find(types.begin(), types.end(), t) != types.end();
        },
        [&](const Json& e) { learn(p, e); }, wait);
  }

  void tallied(const std::string& what, const std::optional<Json>& answer, const std::string& goodType) {
    if (answer && answer->value("type", "") == goodType) {
      ++_counts.done[what];
    } else {
      ++_counts.refused[what + (answer ? ":" + answer->value("reason", answer->value("code", answer->value("type", "")))
                                       : std::string(":no answer"))];
    }
  }

  // Another of the group, one standing within a trade's reach when there is one.
  Player* partnerOf(const Player& p) {
    std::vector<Player*> of, near;
    for (Player& q : _players) {
      if (q.group != p.group || &q == &p) continue;
      of.push_back(&q);
      if (q.floor == p.floor && std::max(std::llabs(q.x - p.x), std::llabs(q.y - p.y)) <= 2) near.push_back(&q);
    }
    if (!near.empty()) of = near;
    if (of.empty()) return nullptr;
    return of[static_cast<std::size_t>(pick(static_cast<int>(of.size())))];
  }

  // One operation by a random player; its name.
  const char* operate() {
    Player* chosen = &_players[static_cast<std::size_t>(pick(static_cast<int>(_players.size())))];
    const int kind = pick(chosen->group == 0 ? 5 : 4);
    // Sales, trades, drops and listings give gems: a player without any
    // leaves its turn to the one of its group who holds the most.
    const bool givesGems = kind <= 2 || (kind == 3 && chosen->group != 2);
    if (givesGems && gemsOf(*chosen) == 0) {
      for (Player& q : _players) {
        if (q.group == chosen->group && gemsOf(q) > gemsOf(*chosen)) chosen = &q;
      }
    }
    Player& p = *chosen;
    // Now and then the knife changes place first, so a deal may commit over
    // gear moved since the last save.
    if (pick(3) == 0) shiftBlade(p);
    if (kind == 0) {
      sell(p);
      return "sale";
    }
    if (kind == 1) {
      trade(p);
      return "trade";
    }
    if (kind == 2) {
      dropForAnother(p);
      return "drop";
    }
    if (p.group == 0) {
      if (kind == 3) {
        stashItem(p);
        return "stash item";
      }
      stashGold(p);
      return "stash gold";
    }
    if (p.group == 1) {
      market(p);
      return "market";
    }
    buy(p);
    return "purchase";
  }

  // The player's bag and purse as the server holds them: the events of an
  // operation do not always carry them (a sale, a pickup).
  void refresh(Player& p) {
    if (!p.link) return;
    p.link->send(Json{{"t", "sim_refresh"}});
    const auto snap = p.link->event([](const Json& e) { return e.value("type", "") == "@sim_snapshot"; },
                                    [&](const Json& e) { learn(p, e); }, 2000ms);
    if (!snap || !snap->contains("actor")) return;
    const Json& actor = (*snap)["actor"];
    p.gold = actor.value("gold", p.gold);
    p.bag = rowsOf(actor.value("inventory", Json::array()));
  }

  // Another player of the group standing within `reach` tiles of (x, y), if
  // any: the gems stay with the group, which needs them for its own dealings.
  Player* neighbourAt(const Player& p, std::int64_t x, std::int64_t y, std::int64_t reach) {
    std::vector<Player*> of;
    for (Player& q : _players) {
      if (&q != &p && q.link && q.group == p.group && q.floor == p.floor && std::llabs(q.x - x) <= reach &&
          std::llabs(q.y - y) <= reach) {
        of.push_back(&q);
      }
    }
    if (of.empty()) return nullptr;
    return of[static_cast<std::size_t>(pick(static_cast<int>(of.size())))];
  }

  std::optional<std::size_t> someGemRow(const Player& p) {
    std::vector<std::size_t> rows;
    for (std::size_t i = 0; i < p.bag.size(); ++i) {
      if (p.bag[i].classId == kGem && p.bag[i].count > 0) rows.push_back(i);
    }
    if (rows.empty()) return std::nullopt;
    return rows[static_cast<std::size_t>(pick(static_cast<int>(rows.size())))];
  }

  static std::int64_t gemsOf(const Player& p) {
    std::int64_t n = 0;
    for (const Row& r : p.bag) n += r.classId == kGem ? r.count : 0;
    return n;
  }

  void sell(Player& p) {
    // A sale turns gems into gold for good: a player low on them trades instead.
    if (gemsOf(p) <= kGemsKept) return trade(p);
    const auto row = someGemRow(p);
    if (!row) return;
    p.link->intent(Json{{"type", "sell_inventory_slot"},
                        {"inventoryIndex", *row},
                        {"itemInstanceId", p.bag[*row].id},
                        {"sellAll", false}});
    const auto sold = await(p, {"shop_sell"}, 1500ms);
    tallied("shop sale", sold, "shop_sell");
    if (sold && sold->value("type", "") == "shop_sell") {
      // One gem at a time, for its price.
      _ledger[p.accountId].gold += sold->value("goldGained", std::int64_t{0});
      _ledger[p.accountId].gems -= 1;
    } else {
      _unsure.insert(p.accountId);
    }
  }

  // A row of gems, or part of it, goes on the ground; a neighbour by the
  // pile picks it up and asks for a checkpoint. When nobody stands by it,
  // the dropper takes it back. The drop is stored when it is answered, so
  // the dropper's account no longer holds the gems; the taker's holds them
  // once the checkpoint is answered. In between they may be lost by a kill,
  // with the world they lay in, but never be in two places.
  void dropForAnother(Player& a) {
    const auto row = someGemRow(a);
    if (!row) return;
    const Row gems = a.bag[*row];
    const std::int64_t count = between(1, gems.count);
    a.link->intent(Json{{"type", "drop_item"},
                        {"itemClassId", kGem},
                        {"itemInstanceId", gems.id},
                        {"inventoryIndex", *row},
                        {"count", count}});
    // The pile comes in the batch that ends with the dropper's new bag.
    std::optional<Json> pile;
    const auto changed = a.link->event(
        [&](const Json& e) {
          const std::string t = e.value("type", "");
          return t == "@sim_error" || (t == "equipment_changed" && e.value("actorId", "") == a.actorId);
        },
        [&](const Json& e) {
          learn(a, e);
          if (e.value("type", "") == "ground_loot_spawned" && e.value("itemClassId", std::int64_t{0}) == kGem &&
              e.value("count", std::int64_t{0}) == count) {
            pile = e;
          }
        });
    if (!changed) {
      // Dropped or not, nobody was told: the store decides at the next check.
      _unsure.insert(a.accountId);
      _loose += count;
      ++_counts.refused["drop:no answer"];
      return;
    }
    if (!pile || changed->value("type", "") != "equipment_changed") {
      tallied("drop", changed, "ground_loot_spawned");
      return;
    }
    tallied("drop", pile, "ground_loot_spawned");
    _ledger[a.accountId].gems -= count;
    _loose += count;
    const std::int64_t px = pile->value("tileX", std::int64_t{0}), py = pile->value("tileY", std::int64_t{0});
    // A neighbour by the pile picks it up; one a little farther pulls
    // every pile within a pull's reach; the dropper takes it back only
    // when no other player is near.
    Player* taker = neighbourAt(a, px, py, 1);
    bool pull = false;
    if (taker == nullptr) {
      taker = neighbourAt(a, px, py, kPullReach);
      pull = taker != nullptr;
    }
    if (taker == nullptr && std::llabs(a.x - px) <= 1 && std::llabs(a.y - py) <= 1) taker = &a;
    if (taker == nullptr) {
      ++_counts.refused["pickup:nobody by the pile"];
      return;
    }
    Player& b = *taker;
    const std::string what = &b == &a ? "pickup by the dropper" : pull ? "pull by another" : "pickup by another";
    if (pull) {
      b.link->intent(Json{{"type", "pull_loot"}});
    } else {
      b.link->intent(
          Json{{"type", "pickup_loot"}, {"tileX", px}, {"tileY", py}, {"lootKey", pile->value("lootKey", "")}});
    }
    // A pull may take piles an earlier operation left: every grant counts.
    std::int64_t taken = 0;
    const auto grant = [&](const Json& e) {
      learn(b, e);
      if (e.value("type", "") == "loot_granted" && e.value("actorId", "") == b.actorId &&
          e.value("itemClassId", std::int64_t{0}) == kGem) {
        taken += e.value("count", std::int64_t{1});
      }
    };
    const auto granted = b.link->event(
        [&](const Json& e) {
          const std::string t = e.value("type", "");
          return t == "@sim_error" || (t == "loot_granted" && e.value("actorId", "") == b.actorId);
        },
        grant, 1500ms);
    if (!granted || granted->value("type", "") != "loot_granted") {
      if (!granted) _unsure.insert(b.accountId);
      tallied(what, granted, "loot_granted");
      return;
    }
    b.link->send(Json{{"t", "sim_checkpoint"}});
    const auto stored = b.link->event(
        [](const Json& e) {
          const std::string t = e.value("type", "");
          return t == "@sim_checkpoint_ack" || t == "@sim_checkpoint_nack" || t == "@sim_error";
        },
        grant);
    tallied(what, stored, "@sim_checkpoint_ack");
    if (stored && stored->value("type", "") == "@sim_checkpoint_ack") {
      _ledger[b.accountId].gems += taken;
      _loose -= taken;
    } else {
      // The taker's store may or may not hold the gems yet.
      _unsure.insert(b.accountId);
    }
  }

  // A rune or two from Ulf; stored when it is answered.
  void buy(Player& p) {
    const std::int64_t quantity = between(1, 2);
    if (p.gold < quantity * kRunePrice) return;
    const std::string request = p.nextRequest();
    p.link->intent(Json{{"type", "shop_buy_cart"},
                        {"vendorId", "ulf"},
                        {"requestId", request},
                        {"quantities", Json{{std::to_string(kRune), quantity}}}});
    const auto bought = await(p, {"shop_purchase", "shop_purchase_rejected"});
    tallied("shop purchase", bought, "shop_purchase");
    if (!bought) {
      _unsure.insert(p.accountId);
    } else if (bought->value("type", "") == "shop_purchase") {
      _ledger[p.accountId].gold -= bought->value("goldSpent", std::int64_t{0});
      for (const Json& line : bought->value("items", Json::array())) {
        if (line.value("itemClassId", std::int64_t{0}) == kRune) _ledger[p.accountId].runes += line.value("count", std::int64_t{1});
      }
    }
  }

  // Puts the knife on when it is in the bag, else takes it off.
  void shiftBlade(Player& p) {
    if (!p.link) return;
    std::optional<std::size_t> row;
    for (std::size_t i = 0; i < p.bag.size(); ++i) {
      if (p.bag[i].classId == kBlade) row = i;
    }
    if (row) {
      p.link->intent(Json{{"type", "equip_item"},
                          {"inventoryIndex", *row},
                          {"itemInstanceId", p.bag[*row].id},
                          {"slotIndex", kBladeSlot}});
    } else {
      p.link->intent(Json{{"type", "unequip_item"}, {"slotIndex", kBladeSlot}});
    }
    // A move the world refuses is answered with nothing.
    tallied(row ? "blade on" : "blade off", await(p, {"equipment_changed"}, 1000ms), "equipment_changed");
  }

  void stashItem(Player& p) {
    std::vector<std::size_t> full, empty;
    for (std::size_t i = 0; i < p.stash.size(); ++i) (p.stash[i] ? full : empty).push_back(i);
    const auto row = someGemRow(p);
    // A player low on gems takes some out rather than put more in, so the
    // stash does not end up with them all.
    const bool deposit = full.empty() || (gemsOf(p) > kGemsKept && coin());
    if (row && !empty.empty() && deposit) {
      const std::size_t slot = empty[static_cast<std::size_t>(pick(static_cast<int>(std::min<std::size_t>(empty.size(), 8))))];
      p.link->intent(stashAt(p, Json{{"type", "stash_deposit"},
                                     {"inventoryIndex", *row},
                                     {"itemInstanceId", p.bag[*row].id},
                                     {"tabId", 0},
                                     {"stashSlot", slot}}));
      tallied("stash deposit", await(p, {"stash_updated", "stash_error"}), "stash_updated");
    } else if (!full.empty()) {
      const std::size_t slot = full[static_cast<std::size_t>(pick(static_cast<int>(full.size())))];
      p.link->intent(stashAt(p, Json{{"type", "stash_withdraw"}, {"tabId", 0}, {"stashSlot", slot}}));
      tallied("stash withdrawal", await(p, {"stash_updated", "stash_error"}), "stash_updated");
    }
  }

  void stashGold(Player& p) {
    const bool in = coin();
    const std::int64_t amount = between(1, 400);
    p.link->intent(stashAt(p, Json{{"type", in ? "stash_gold_deposit" : "stash_gold_withdraw"}, {"amount", amount}}));
    tallied(in ? "stash gold in" : "stash gold out", await(p, {"stash_updated", "stash_error"}), "stash_updated");
  }

  // One player offers a row of gems, the other gold; both confirm.
  void trade(Player& a) {
    Player* bp = partnerOf(a);
    if (bp == nullptr) return;
    Player& b = *bp;
    const auto row = someGemRow(a);
    if (!row) return;
    // Taken now: the events of the steps below rewrite the bag.
    const Row gems = a.bag[*row];
    // Where a trade stopped, for the refusals' count.
    const char* stage = "invite";
    const auto fail = [&](const std::optional<Json>& answer) {
      tallied(std::string("trade (") + stage + ")", answer, "trade_completed");
      for (Player* p : {&a, &b}) {
        if (p->link) p->link->intent(Json{{"type", "cancel_trade"}, {"requestId", p->nextRequest()}});
      }
      (void)await(a, {"trade_cancelled"}, 300ms);
      (void)await(b, {"trade_cancelled"}, 300ms);
    };
    a.link->intent(Json{{"type", "request_trade"}, {"requestId", a.nextRequest()}, {"targetActorId", b.actorId}});
    auto got = await(b, {"trade_invite_received"}, 1000ms);
    // A refused request is told to the one who asked.
    if (!got) got = await(a, {"trade_error"}, 1000ms);
    if (!got || got->value("type", "") != "trade_invite_received") return fail(got);
    b.link->intent(Json{{"type", "accept_trade"}, {"requestId", b.nextRequest()}});
    stage = "opening";
    got = await(a, {"trade_opened", "trade_error", "trade_cancelled"});
    if (!got || got->value("type", "") != "trade_opened") return fail(got);
    const std::int64_t quantity = between(1, gems.count);
    a.link->intent(Json{{"type", "update_trade_offer"},
                        {"requestId", a.nextRequest()},
                        {"expectedRevision", got->value("offerRevision", 0)},
                        {"gold", 0},
                        {"items", Json::array({Json{{"itemInstanceId", gems.id}, {"quantity", quantity}}})}});
    const auto revision = [&](Player& p, std::int64_t at, bool partnerConfirmed) -> std::optional<Json> {
      for (int i = 0; i < 10; ++i) {
        auto e = await(p, {"trade_updated", "trade_error", "trade_cancelled"});
        if (!e || e->value("type", "") != "trade_updated") return e;
        if (e->value("offerRevision", 0) == at && e->value("partnerConfirmed", false) == partnerConfirmed) return e;
      }
      return std::nullopt;
    };
    stage = "the gems offered";
    got = revision(b, 1, false);
    if (!got || got->value("type", "") != "trade_updated") return fail(got);
    const std::int64_t price = between(0, std::min<std::int64_t>(b.gold, quantity * kGemPrice));
    b.link->intent(Json{{"type", "update_trade_offer"}, {"requestId", b.nextRequest()}, {"expectedRevision", 1},
                        {"gold", price}});
    stage = "the gold offered";
    got = revision(a, 2, false);
    if (!got || got->value("type", "") != "trade_updated") return fail(got);
    // One side confirms as today's client does, naming the terms it saw, the
    // other as an older client, naming none: both must still trade.
    a.link->intent(Json{{"type", "confirm_trade"}, {"requestId", a.nextRequest()}, {"expectedRevision", 2}});
    stage = "the first confirmation";
    got = revision(b, 2, true);
    if (!got || got->value("type", "") != "trade_updated") return fail(got);
    b.link->intent(Json{{"type", "confirm_trade"}, {"requestId", b.nextRequest()}});
    stage = "the second confirmation";
    got = await(b, {"trade_completed", "trade_error", "trade_cancelled"});
    if (!got) {
      // Committed or not, nobody was told: the store decides at the next check.
      _unsure.insert(a.accountId);
      _unsure.insert(b.accountId);
    }
    if (!got || got->value("type", "") != "trade_completed") return fail(got);
    (void)await(a, {"trade_completed"}, 1000ms);
    tallied("trade", got, "trade_completed");
    _ledger[a.accountId].gems -= quantity;
    _ledger[a.accountId].gold += price;
    _ledger[b.accountId].gems += quantity;
    _ledger[b.accountId].gold -= price;
  }

  // A seller lists gems; a buyer buys some or all of them, or the seller
  // takes the offer back; now and then one of them collects the inbox.
  void market(Player& seller) {
    const auto cancel = [&](const std::string& offerId) {
      seller.link->intent(
          Json{{"type", "cancel_marketplace_offer"}, {"requestId", seller.nextRequest()}, {"offerId", offerId}});
      const auto cancelled = await(seller, {"marketplace_snapshot", "marketplace_rejected"});
      tallied("market cancel", cancelled, "marketplace_snapshot");
      if (!cancelled) _unsure.insert(seller.accountId);
      if (cancelled && cancelled->value("type", "") == "marketplace_snapshot") feesPaidBy(seller, *cancelled);
    };
    // A seller without gems takes back an offer a partial purchase left
    // open, or collects its inbox, where its unsold ones and its purchases wait.
    if (gemsOf(seller) == 0 && !seller.offers.empty() && coin()) return cancel(seller.offers.front());
    const int what = gemsOf(seller) == 0 ? 0 : pick(4);
    if (what == 0) {
      seller.link->intent(Json{{"type", "collect_marketplace_inbox"}, {"requestId", seller.nextRequest()}});
      const auto collected = await(seller, {"marketplace_snapshot", "marketplace_rejected"});
      tallied("market collect", collected, "marketplace_snapshot");
      if (collected && collected->value("type", "") == "marketplace_snapshot") feesPaidBy(seller, *collected);
      return;
    }
    const auto row = someGemRow(seller);
    if (!row) return;
    const std::int64_t quantity = between(1, seller.bag[*row].count);
    seller.link->intent(Json{{"type", "create_marketplace_sell_offer"},
                             {"requestId", seller.nextRequest()},
                             {"commodityKind", "item"},
                             {"inventoryIndex", *row},
                             {"itemClassId", kGem},
                             {"quantity", quantity},
                             {"unitPriceGold", between(1, 2 * kGemPrice)}});
    const auto posted = await(seller, {"marketplace_snapshot", "marketplace_rejected"});
    tallied("market listing", posted, "marketplace_snapshot");
    if (!posted) _unsure.insert(seller.accountId);
    if (!posted || posted->value("type", "") != "marketplace_snapshot") return;
    feesPaidBy(seller, *posted);
    std::string offerId;
    std::int64_t unitPrice = 0;
    for (const Json& o : (*posted)["myOffers"]) {
      if (o.value("status", "active") == "active") {
        offerId = o.value("id", "");
        unitPrice = o.value("unitPriceGold", std::int64_t{0});
        break;
      }
    }
    if (offerId.empty()) return;
    if (what == 1) return cancel(offerId);
    Player* buyer = partnerOf(seller);
    if (buyer == nullptr) return;
    const std::int64_t affordable = unitPrice > 0 ? buyer->gold / unitPrice : 0;
    if (affordable < 1) return;
    const std::int64_t take = between(1, std::min<std::int64_t>(affordable, quantity));
    buyer->link->intent(Json{{"type", "fill_marketplace_offer"},
                             {"requestId", buyer->nextRequest()},
                             {"offerId", offerId},
                             {"quantity", take}});
    const auto bought = await(*buyer, {"marketplace_snapshot", "marketplace_rejected"});
    tallied("market purchase", bought, "marketplace_snapshot");
    if (!bought) {
      _unsure.insert(buyer->accountId);
      _unsure.insert(seller.accountId);
    } else if (bought->value("type", "") == "marketplace_snapshot") {
      // The buyer pays the price and gets the gems in the inbox; the seller's
      // parcel holds the price less the fee the market burns.
      _ledger[buyer->accountId].gold -= take * unitPrice;
      _ledger[buyer->accountId].gems += take;
      _ledger[seller.accountId].gems -= take;
      _ledger[seller.accountId].gold += take * unitPrice;
      feesPaidBy(seller, *bought);
    }
    if (what == 3) {
      buyer->link->intent(Json{{"type", "collect_marketplace_inbox"}, {"requestId", buyer->nextRequest()}});
      const auto collected = await(*buyer, {"marketplace_snapshot", "marketplace_rejected"});
      tallied("market collect", collected, "marketplace_snapshot");
      if (collected && collected->value("type", "") == "marketplace_snapshot") feesPaidBy(*buyer, *collected);
    }
  }

  // The gold the market burned since the last answer, which is the fee of
  // the operation answered: it leaves the payer's holding.
  void feesPaidBy(const Player& payer, const Json& snapshot) {
    const std::int64_t burned = snapshot.value("goldBurned", _burned);
    _ledger[payer.accountId].gold -= burned - _burned;
    _burned = burned;
  }

  void check(int op, const char* how) {
    const Tally now = tallyStore(_o, _players);
    ++_counts.checks;
    std::vector<std::string> faults;
    // Every account holds what the answered operations say; an account in
    // an operation that was cut off before its answer may hold either, and
    // the whole-worth check below still covers it.
    for (const auto& [account, expected] : _ledger) {
      const auto found = now.byAccount.find(account);
      const Holding held = found != now.byAccount.end() ? found->second : Holding{};
      if (_unsure.contains(account)) {
        ++_counts.unsure;
        continue;
      }
      ++_counts.accountsChecked;
      if (held != expected) {
        faults.push_back("account " + account + " holds " + std::to_string(held.gold) + " gold and " +
                         std::to_string(held.gems) + " gems, the answered operations say " +
                         std::to_string(expected.gold) + " and " + std::to_string(expected.gems));
      }
    }
    _ledger = now.byAccount;
    _unsure.clear();
    _burned = now.burned;
    if (!now.duplicates.empty()) {
      faults.push_back(std::to_string(now.duplicates.size()) + " item ids held twice (first " + now.duplicates[0] +
                       ")");
    }
    for (const auto& [characterId, blades] : now.bladesByCharacter) {
      if (blades != 1) {
        faults.push_back("character " + characterId + " holds " + std::to_string(blades) + " knives instead of 1");
      }
    }
    if (now.gems > _gemsEver) {
      faults.push_back("gems duplicated: " + std::to_string(now.gems) + " of " + std::to_string(_gemsEver));
    }
    // Gems on the ground, or picked up and not yet stored, are lost with
    // the world; nothing else may be, and nothing may be made.
    const std::int64_t mayLose = _loose * kGemPrice;
    if (now.worth() > _worth || now.worth() < _worth - mayLose) {
      faults.push_back("worth " + std::to_string(now.worth()) + " instead of " + std::to_string(_worth) +
                       (mayLose > 0 ? " (less at most " + std::to_string(mayLose) + " lying loose)" : std::string()) +
                       " (" + (now.worth() > _worth ? "made" : "lost") + " " +
                       std::to_string(std::llabs(now.worth() - _worth)) + ")");
    }
    if (now.worth() <= _worth) _lostLoose += (_worth - now.worth()) / kGemPrice;
    _worth = now.worth();
    _loose = 0;
    std::printf("check %d after operation %d (%s): gold %lld, burned %lld, gems %lld, runes %lld: %s\n", _counts.checks,
                op, how, static_cast<long long>(now.gold), static_cast<long long>(now.burned),
                static_cast<long long>(now.gems), static_cast<long long>(now.runes), faults.empty() ? "ok" : "FAILED");
    for (const std::string& f : faults) std::printf("  %s\n", f.c_str());
    if (!faults.empty()) ++_counts.failures;
    std::fflush(stdout);
  }

  void report() {
    int done = 0, refused = 0;
    for (const auto& [what, n] : _counts.done) done += n;
    for (const auto& [what, n] : _counts.refused) refused += n;
    std::printf("operations=%d committed=%d refused=%d kills=%d checks=%d failed=%d\n", _counts.tried, done, refused,
                _counts.kills, _counts.checks, _counts.failures);
    std::printf("operations tried=%d effective=%d (%.0f%%), gems lost on the ground by kills=%lld\n", _counts.tried,
                _counts.effective, _counts.tried > 0 ? 100.0 * _counts.effective / _counts.tried : 0.0,
                static_cast<long long>(_lostLoose));
    std::printf("accounts checked against the log=%d left to the worth check (cut off unanswered)=%d\n",
                _counts.accountsChecked, _counts.unsure);
    for (const auto& [what, n] : _counts.done) std::printf("  done %s: %d\n", what.c_str(), n);
    for (const auto& [what, n] : _counts.refused) std::printf("  refused %s: %d\n", what.c_str(), n);
    for (const auto& [what, n] : _counts.idle) std::printf("  nothing to do for a %s: %d\n", what.c_str(), n);
  }

  Options _o;
  std::mt19937 _random;
  std::vector<Player> _players;
  std::int64_t _worth = 0;
  std::int64_t _gemsEver = 0;
  // Each account's holding as the answered operations say it is.
  std::map<std::string, Holding> _ledger;
  std::set<std::string> _unsure;
  std::int64_t _burned = 0;
  // Gems dropped and not yet stored in a taker's sheet since the last
  // check, and those such kills took with the world.
  std::int64_t _loose = 0;
  std::int64_t _lostLoose = 0;
  Counts _counts;
};

std::uint16_t freePortBase() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    asio::io_context io;
    tcp::acceptor probe(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const std::uint16_t p = probe.local_endpoint().port();
    if (p > 65000) continue;
    probe.close();
    bool free = true;
    for (std::uint16_t k = 1; k <= 2 && free; ++k) {
      boost::system::error_code ec;
      tcp::acceptor other(io);
      other.open(tcp::v4(), ec);
      other.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(p + k)), ec);
      free = !ec;
    }
    if (free) return p;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{
      "Random trades, market deals, stash moves, drops and pickups, sales and purchases against a real server killed "
      "now and then"};
  app.add_option("--server", o.server, "The quillmoor-server program")->required();
  app.add_option("--content-dir", o.contentDir, "Folder holding assets/")->required();
  app.add_option("--data-dir", o.dataDir, "The server's data folder (default: a fresh one under the temporary folder)");
  app.add_option("-n,--operations", o.operations, "Operations to run")->capture_default_str();
  app.add_option("-t,--seconds", o.seconds, "Run this long instead, up to the operations' count")->capture_default_str();
  app.add_option("-k,--kills", o.kills, "SIGKILLs at random moments, besides the one at the end")->capture_default_str();
  app.add_option("-p,--players", o.players, "Simulated players (at least 2)")->capture_default_str();
  app.add_option("--seed", o.seed, "Seed of the random choices")->capture_default_str();
  app.add_option("--port-base", o.portBase, "First of three loopback ports (default: free ones)");
  app.add_flag("--keep", o.keep, "Keep the data folder");
  CLI11_PARSE(app, argc, argv);
  if (o.players < 2 || o.operations < 1 || o.kills < 0) {
    std::cerr << "need at least 2 players, 1 operation and no negative kills\n";
    return 2;
  }
  const bool ownDir = o.dataDir.empty();
  if (ownDir) {
    o.dataDir = (std::filesystem::temp_directory_path() / ("quill-soak-" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(o.dataDir);
  }
  if (o.portBase == 0) o.portBase = freePortBase();
  int rc = 2;
  try {
    rc = Soak(o).run();
  } catch (const std::exception& e) {
    std::cerr << "soak: " << e.what() << "\n";
    rc = 2;
  }
  if (ownDir && !o.keep) {
    std::error_code ec;
    std::filesystem::remove_all(o.dataDir, ec);
  } else {
    std::printf("data folder: %s\n", o.dataDir.c_str());
  }
  return rc;
}
