// The server calls, what the events tell of a player, and the tally read
// from the store, for the soak.
#include "tools/soak/soak_support.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "server/stores.h"

namespace soak {

// Talks to the server over loopback HTTP, keeps a Player current from the events it is sent, and
// adds up what the store holds. Each httpCall opens its own connection, and a failed connect,
// write or read throws, which ServerProcess relies on while it waits for the server to come up.
// learn overwrites or adjusts the Player's bag, gold, offers and stash, reading bag rows through
// rowsOf. tallyStore takes only ids from the Players, so its sums do not depend on what the events
// said.
HttpAnswer httpCall(std::uint16_t port, const std::string& method, const std::string& path, const Json& body,
                    const std::string& token) {
  asio::io_context io;
  beast::tcp_stream s(io);
  s.expires_after(10s);
  s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  beast::http::request<beast::http::string_body> req{beast::http::string_to_verb(method), path, 11};
  req.set(beast::http::field::host, "127.0.0.1");
  req.set(beast::http::field::content_type, "application/json");
  if (!token.empty()) req.set(beast::http::field::authorization, "Bearer " + token);
  if (!body.is_null()) req.body() = body.dump();
  // Sets the content length from the body, so it has to come after the body is filled in.
  req.prepare_payload();
  beast::http::write(s, req);
  beast::flat_buffer b;
  beast::http::response<beast::http::string_body> res;
  beast::http::read(s, b, res);
  HttpAnswer a{static_cast<int>(res.result_int()), Json::object()};
  // With exceptions off, a reply that is not JSON becomes a discarded value instead of a throw; an
  // empty reply keeps the empty object.
  if (!res.body().empty()) a.body = Json::parse(res.body(), nullptr, false);
  return a;
}

std::vector<Row> rowsOf(const Json& rows) {
  std::vector<Row> out;
  if (!rows.is_array()) return out;
  for (const Json& r : rows) {
    if (!r.is_object()) continue;
    // A row without a count stands for one item.
    out.push_back(Row{r.value("itemInstanceId", ""), r.value("itemClassId", std::int64_t{0}),
                      r.value("count", std::int64_t{1})});
  }
  return out;
}

// What an event says of the player's bag, purse and stash.
void learn(Player& p, const Json& e) {
  if (e.value("actorId", "") != p.actorId) return;
  const std::string type = e.value("type", "");
  if (e.contains("inventory") && e["inventory"].is_array()) p.bag = rowsOf(e["inventory"]);
  if (type == "trade_completed" || type == "stash_updated") {
    if (e.contains("gold") && e["gold"].is_number_integer()) p.gold = e["gold"].get<std::int64_t>();
  }
  if (type == "marketplace_snapshot" && e.contains("goldAfter") && e["goldAfter"].is_number_integer()) {
    p.gold = e["goldAfter"].get<std::int64_t>();
  }
  if (type == "marketplace_snapshot" && e.contains("myOffers") && e["myOffers"].is_array()) {
    // The list is rebuilt from each snapshot, so offers no longer active drop out; an offer
    // without a status is taken as active.
    p.offers.clear();
    for (const Json& o : e["myOffers"]) {
      if (o.is_object() && o.value("status", "active") == "active") p.offers.push_back(o.value("id", ""));
    }
  }
  // This event carries a gain, not a balance: with 20000 held, goldGained 500 gives 20500.
  // Learning the same event twice would add it twice, unlike the branches that set gold outright.
  if (type == "shop_sell") p.gold += e.value("goldGained", std::int64_t{0});
  if (type == "shop_purchase" && e.contains("goldAfter") && e["goldAfter"].is_number_integer()) {
    p.gold = e["goldAfter"].get<std::int64_t>();
  }
  if (type == "stash_updated" && e.contains("stash")) {
    p.stash.clear();
    const Json& tabs = e["stash"]["tabs"];
    if (tabs.is_array() && !tabs.empty()) {
      for (const Json& slot : tabs[0]["slots"]) {
        if (slot.is_object()) {
          p.stash.push_back(Row{slot.value("itemInstanceId", ""), slot.value("itemClassId", std::int64_t{0}),
                                slot.value("count", std::int64_t{1})});
        } else {
          // An empty slot keeps its place, so an index into p.stash is also the slot's index in
          // the tab.
          p.stash.emplace_back();
        }
      }
    }
  }
}

Tally tallyStore(const Options& o, const std::vector<Player>& players) {
  auto store = quill::server::openSqliteStore((std::filesystem::path(o.dataDir) / "quillmoor.sqlite").string());
  Tally t;
  std::map<std::string, int> seen;
  std::map<std::string, std::string> accountOfActor;
  for (const Player& p : players) accountOfActor[p.actorId] = p.accountId;
  const auto count = [&](const std::string& account, const std::optional<std::string>& id, std::int64_t classId,
                         std::int64_t n) {
    if (classId == kGem) {
      t.gems += n;
      t.byAccount[account].gems += n;
    }
    if (classId == kRune) {
      t.runes += n;
      t.byAccount[account].runes += n;
    }
    // Ids are counted across bags, equipment, stashes, escrow and inboxes together. Testing for
    // exactly 2 lists an id once, even when it turns up three times.
    if (id && !id->empty() && ++seen[*id] == 2) t.duplicates.push_back(*id);
  };
  const auto gold = [&](const std::string& account, std::int64_t n) {
    t.gold += n;
    t.byAccount[account].gold += n;
  };
  std::set<std::string> accounts;
  for (const Player& p : players) {
    const auto c = store->characterById(p.characterId);
    if (!c) continue;
    const Json& sheet = c->sheet;
    gold(p.accountId, sheet.value("gold", std::int64_t{0}));
    // Taking the reference creates the entry at 0, so a stored character without a blade is still
    // listed, while one the store lacks gets no entry.
    std::int64_t& blades = t.bladesByCharacter[p.characterId];
    if (sheet.contains("inventory")) {
      for (const Row& r : rowsOf(sheet["inventory"])) {
        count(p.accountId, r.id, r.classId, r.count);
        if (r.classId == kBlade) blades += r.count;
      }
    }
    if (sheet.contains("equipment") && sheet["equipment"].is_object()) {
      for (const auto& [slot, row] : sheet["equipment"].items()) {
        if (!row.is_object()) continue;
        const std::int64_t classId = row.value("itemClassId", std::int64_t{0});
        const std::int64_t n = row.value("count", std::int64_t{1});
        const std::string id = row.value("itemInstanceId", std::string());
        count(p.accountId, id.empty() ? std::nullopt : std::optional<std::string>(id), classId, n);
        if (classId == kBlade) blades += n;
      }
    }
    // A set, so players who share an account have its stash counted once.
    accounts.insert(p.accountId);
  }
  for (const std::string& a : accounts) {
    const quill::sim::AccountStashSnapshot s = store->load(a);
    gold(a, s.gold);
    for (const auto& tab : s.tabs) {
      for (const auto& slot : tab.slots) {
        if (slot) count(a, slot->itemInstanceId, slot->itemClassId, slot->count);
      }
    }
  }
  bool offersCounted = false;
  for (const Player& p : players) {
    const quill::sim::MarketplaceState m = store->marketplace().load(p.actorId);
    // Offers and the burned total are taken from the first load only; adding them on every pass
    // would count the same escrow once per player.
    if (!offersCounted) {
      for (const auto& [id, offer] : m.offers) {
        if (offer.status != quill::sim::MarketplaceOfferStatus::active) continue;
        const auto owner = accountOfActor.find(offer.ownerId);
        // An owner who is not among the players is booked under the account named in the offer.
        const std::string account = owner != accountOfActor.end() ? owner->second : offer.ownerAccountId;
        gold(account, offer.escrowGold);
        for (const auto& e : offer.escrowItems) count(account, e.itemInstanceId, e.itemClassId, e.count);
      }
      // Burned gold stays out of t.gold and worth() adds it back, so 10 gold moved from a purse to
      // burned leaves the worth unchanged.
      t.burned = m.goldBurned;
      offersCounted = true;
    }
    for (const auto& [id, entry] : m.inbox) {
      // Inboxes are read on every pass, and this check books each entry only under the player who
      // owns it.
      if (entry.ownerId != p.actorId) continue;
      gold(p.accountId, entry.gold);
      for (const auto& e : entry.items) count(p.accountId, e.itemInstanceId, e.itemClassId, e.count);
    }
  }
  return t;
}

}  // namespace soak
