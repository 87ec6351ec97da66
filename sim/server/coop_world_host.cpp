#include "sim/server/coop_world_host.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <vector>

#include "sim/protocol/envelope.h"
#include "sim/protocol/wire_parse.h"
#include "sim/server/account_stash_store.h"
#include "sim/server/marketplace_store.h"
#include "sim/server/shard_world.h"
#include "sim/server/trade_transaction_store.h"

namespace quill::sim {
namespace {

// The co-op host's market, over the host's sheets. A guest's save lives on
// its own machine, so what a guest's commit takes from its bag (a listing,
// or goods sold into another's buy offer) is still in that save until the
// machine writes the sheet the commit left. Every sheet a commit writes
// reaches the save hook, so that write follows at once; and what another
// character collects from those goods is told as a trade with the guest, to
// be held until the guest's machine says it stored a sheet without them.
class CoopMarketplaceStore final : public MarketplaceStore {
 public:
  using SheetSaved = std::function<void(const std::string& characterId, const wire::Json& sheet)>;
  using Traded = std::function<void(const CoopTradeCommit& commit)>;
  CoopMarketplaceStore(CoopTradeTransactionStore& sheets, AccountStashStore& stashes,
                       const std::set<std::string>& savedElsewhere, SheetSaved onSaved, Traded onTraded)
      : _market(sheets, stashes),
        _sheets(&sheets),
        _savedElsewhere(&savedElsewhere),
        _onSaved(std::move(onSaved)),
        _onTraded(std::move(onTraded)) {}

  MarketplaceState load(const std::string& ownerId) override {
    MarketplaceState state = _market.load(ownerId);
    // What the host's commit took from its bag is still in its save until
    // the host's own write of that sheet is done: nobody else sees it yet.
    for (const auto& [id, wait] : _unwritten) {
      if (wait.characterId == ownerId) continue;
      state.offers.erase(id);
      state.inbox.erase(id);
    }
    return state;
  }
  bool isRequestCommitted(const std::string& accountId, const std::string& requestId) override {
    return _market.isRequestCommitted(accountId, requestId);
  }

  MarketplaceCommitResult commit(const MarketplaceCommitRequest& r) override {
    const wire::Json before = _sheets->sheetOf(r.characterId).value_or(wire::Json::object());
    const MarketplaceCommitResult result = _market.commit(r);
    if (result.replayed) return result;
    const wire::Json after = _sheets->sheetOf(r.characterId).value_or(wire::Json::object());
    noteGivenGoods(r, result);
    const std::vector<Unstored> from = collectedUnstored(r);
    if (_onTraded) {
      for (const Unstored& u : from) {
        // The guest's side is only its awaited revision: the trade moved
        // nothing of its bag now; its listing did, in that revision.
        const wire::Json awaited{{"sheetRevision", u.revision}};
        _onTraded(CoopTradeCommit{r.characterId, before, after, u.characterId, awaited, awaited, true});
      }
    }
    if (result.sheetRevision && _onSaved) _onSaved(r.characterId, after);
    return result;
  }

  // The guest's machine wrote its sheet of this revision: the goods its
  // earlier commits gave are no longer in its save.
  void stored(const std::string& characterId, std::int64_t revision) {
    const auto done = [&](const auto& entry) {
      return entry.second.characterId == characterId && entry.second.revision <= revision;
    };
    std::erase_if(_offers, done);
    std::erase_if(_entries, done);
    std::erase_if(_unwritten, done);
  }

 private:
  struct Unstored {
    std::string characterId;  // the guest whose save may still hold the goods
    std::int64_t revision = 0;
  };

  void noteGivenGoods(const MarketplaceCommitRequest& r, const MarketplaceCommitResult& result) {
    // Goods in a new offer's escrow or another's inbox wait for the guest's
    // word when they left its bag; goods a filled offer still waits for pass
    // that wait on to the filler's inbox.
    std::optional<Unstored> given;
    if (r.inventory && result.sheetRevision && _savedElsewhere->contains(r.characterId)) {
      given = Unstored{r.characterId, *result.sheetRevision};
    }
    if (r.inventory && result.sheetRevision && !_savedElsewhere->contains(r.characterId)) {
      // The host's own goods: its write of this sheet follows the commit,
      // and until it is done they are hidden from others.
      const Unstored unwritten{r.characterId, *result.sheetRevision};
      for (const MarketplaceOfferMutation& m : r.offerMutations) {
        const bool fresh = !m.expectedRemainingQuantity && m.offer.ownerId == r.characterId;
        if (fresh && !m.offer.escrowItems.empty()) _unwritten[m.offer.id] = unwritten;
      }
      for (const MarketplaceInboxEntry& e : r.inboxUpserts) {
        if (e.ownerId != r.characterId && !e.items.empty()) _unwritten[e.id] = unwritten;
      }
    }
    for (const MarketplaceOfferMutation& m : r.offerMutations) {
      const bool fresh = !m.expectedRemainingQuantity && m.offer.ownerId == r.characterId;
      if (fresh && given && !m.offer.escrowItems.empty()) _offers[m.offer.id] = *given;
      const auto waiting = _offers.find(m.offer.id);
      if (fresh || waiting == _offers.end()) continue;
      for (const MarketplaceInboxEntry& e : r.inboxUpserts) {
        if (e.ownerId != m.offer.ownerId && !e.items.empty()) _entries[e.id] = waiting->second;
      }
    }
    if (!given) return;
    for (const MarketplaceInboxEntry& e : r.inboxUpserts) {
      if (e.ownerId != r.characterId && !e.items.empty()) _entries[e.id] = *given;
    }
  }

  // The waits of the inbox entries this commit collected from, one per guest.
  std::vector<Unstored> collectedUnstored(const MarketplaceCommitRequest& r) {
    std::vector<Unstored> found;
    const auto take = [&](const std::string& id, bool gone) {
      const auto it = _entries.find(id);
      if (it == _entries.end()) return;
      const auto same = std::find_if(found.begin(), found.end(),
                                     [&](const Unstored& u) { return u.characterId == it->second.characterId; });
      if (same == found.end()) {
        found.push_back(it->second);
      } else {
        same->revision = std::max(same->revision, it->second.revision);
      }
      if (gone) _entries.erase(it);
    };
    if (!r.inventory) return found;
    for (const std::string& id : r.inboxRemovals) take(id, true);
    for (const MarketplaceInboxEntry& e : r.inboxUpserts) {
      if (e.ownerId == r.characterId) take(e.id, false);
    }
    return found;
  }

  MemoryMarketplaceStore _market;
  CoopTradeTransactionStore* _sheets;
  const std::set<std::string>* _savedElsewhere;
  SheetSaved _onSaved;
  Traded _onTraded;
  std::map<std::string, Unstored> _offers;   // by offer id
  std::map<std::string, Unstored> _entries;  // by inbox entry id
  // Offers and inbox entries of the host's goods, by id, until its save has them out.
  std::map<std::string, Unstored> _unwritten;
};

}  // namespace

class CoopWorldHost::Services final : public ShardServices {
 public:
  explicit Services(const Clock& clock) : _socialStore(clock), _social(_socialStore, clock, _ids) {}

  std::optional<SimPlayerIdentity> authenticate(const std::string& token,
                                                const std::optional<std::string>& characterId) override {
    const auto it = _admitted.find(token);
    if (it == _admitted.end() || !characterId || *characterId != it->second.characterId) return std::nullopt;
    return it->second;
  }
  wire::Json loadSheet(const SimPlayerIdentity& p) override {
    return _trades.sheetOf(p.characterId).value_or(wire::Json::object());
  }
  bool saveSheet(const SimPlayerIdentity& p, const wire::Json& sheet) override {
    _trades.putSheet(p.accountId, p.characterId, sheet);
    if (onSaved) onSaved(p.characterId, sheet);
    return true;
  }
  // One world, one process: the shard's own session map already keeps a
  // character to one live link.
  bool acquireLease(const SimPlayerIdentity&) override { return true; }
  void releaseLease(const SimPlayerIdentity&) override {}
  SocialCoordinator* social() override { return &_social; }
  // The host's sheets live in its trade store, so a trade commits both on
  // what the host keeps and reaches the save hook like any save.
  TradeTransactionStore* tradeStore() override { return &_trades; }
  bool storedOnlyWhenAcknowledged(const SimPlayerIdentity& p) override {
    return _savedElsewhere.contains(p.characterId);
  }
  AccountStashStore* stashStore() override { return &_stashes; }
  MarketplaceStore* marketplaceStore() override { return &_market; }

  std::map<std::string, SimPlayerIdentity> _admitted;
  std::set<std::string> _savedElsewhere;
  CoopTradeTransactionStore _trades{[this](const std::string& characterId, const wire::Json& sheet) {
                                      if (onSaved) onSaved(characterId, sheet);
                                    },
                                    [this](const CoopTradeCommit& commit) {
                                      if (onTraded) onTraded(commit);
                                    }};
  std::function<void(const std::string&, const wire::Json&)> onSaved;
  std::function<void(const CoopTradeCommit&)> onTraded;
  MemoryAccountStashStore _stashes;
  CoopMarketplaceStore _market{_trades, _stashes, _savedElsewhere,
                               [this](const std::string& characterId, const wire::Json& sheet) {
                                 if (onSaved) onSaved(characterId, sheet);
                               },
                               [this](const CoopTradeCommit& commit) {
                                 if (onTraded) onTraded(commit);
                               }};

 private:
  DefaultRandom _ids;
  MemoryAccountSocialStore _socialStore;
  SocialCoordinator _social;
};

class CoopWorldHost::Link final : public SimClientLink {
 public:
  Link(CoopWorldHost& host, std::function<void(std::string)> send, std::function<void()> onClosed)
      : _host(&host), _send(std::move(send)), _onClosed(std::move(onClosed)) {}
  void sendText(std::string text) override {
    if (!_closed && _send) _send(std::move(text));
  }
  void close() override {
    if (_closed) return;
    _closed = true;
    _host->_closing.push_back({id, client, std::move(_onClosed)});
  }
  [[nodiscard]] std::string peer() const override { return "coop"; }

  SimShard::ClientId id = 0;
  std::weak_ptr<CoopClientLink> client;

 private:
  CoopWorldHost* _host;
  std::function<void(std::string)> _send;
  std::function<void()> _onClosed;
  bool _closed = false;
};

void CoopClientLink::receive(std::string_view text) {
  if (_closed) return;
  if (_host->helloForAnotherCharacter(text)) {
    // The room admitted the token for one character; another cannot sign in with it.
    const SimErrorMessage refusal{.message = "character not registered for this connection", .fatal = true};
    if (const auto link = _link.lock()) {
      link->sendText(wire::dumpWireJson(refusal.toJson()));
      link->close();
    }
    _host->settle();
    return;
  }
  _host->_shard->receive(_id, text);
  _host->settle();
}

bool CoopWorldHost::helloForAnotherCharacter(std::string_view text) const {
  wire::Json message;
  try {
    message = wire::parseWireJson(text);
  } catch (const wire::WireDecodeError&) {
    return false;  // the shard answers what it cannot read
  }
  if (envelopeType(message) != SimHelloMessage::kType) return false;
  const SimHelloMessage hello = SimHelloMessage::fromJson(message);
  if (!hello.token) return false;
  const auto it = _services->_admitted.find(*hello.token);
  return it != _services->_admitted.end() && hello.characterId != it->second.characterId;
}

void CoopClientLink::close() {
  if (_closed) return;
  _closed = true;
  _host->_shard->detach(_id);
}

CoopWorldHost::CoopWorldHost(const CoopWorldContent& content, std::uint64_t seed, const Clock& clock, WorldRates rates)
    : _clock(&clock), _log([](std::string_view) {}, &clock), _services(std::make_unique<Services>(clock)) {
  if (seed == 0) seed = DefaultRandom().nextU64() | 1;
  _services->onSaved = [this](const std::string& characterId, const wire::Json& sheet) {
    if (onSheetSaved) onSheetSaved(characterId, sheet);
  };
  _services->onTraded = [this](const CoopTradeCommit& commit) {
    if (onTradeCommitted) onTradeCommitted(commit);
  };
  _shard = std::make_unique<SimShard>(
      std::make_unique<ShardWorld>(content, seed, clock.nowMillis()), *_services, clock, _log,
      SimShardOptions{.shardId = kWorldId,
                      .maxPlayers = 16,
                      .rates = rates.sanitizedCopy(),
                      // Its players' clients are others' machines behind a
                      // relay: one that stops must be told from one at rest.
                      .poseKeepAliveSeconds = kPoseKeepAliveSeconds});
}

CoopWorldHost::~CoopWorldHost() {
  // Every player is saved to the host's hook before the world goes; the
  // clients are not called back from a world being destroyed.
  if (_shard) _shard->evacuate();
  for (const Closing& c : _closing) {
    if (const auto client = c.client.lock()) client->_closed = true;
  }
  _closing.clear();
}

void CoopWorldHost::admit(const std::string& token, SimPlayerIdentity who, wire::Json sheet, bool savedElsewhere) {
  who.worldId.clear();  // a co-op world takes characters of any world
  if (savedElsewhere) {
    _services->_savedElsewhere.insert(who.characterId);
  } else {
    _services->_savedElsewhere.erase(who.characterId);
  }
  if (sheet.is_object() && !_services->_trades.sheetOf(who.characterId)) {
    _services->_trades.putSheet(who.accountId, who.characterId, sheet);
  }
  _services->_admitted[token] = std::move(who);
}

void CoopWorldHost::revoke(const std::string& token) {
  _services->_admitted.erase(token);
}

void CoopWorldHost::sheetStored(const std::string& characterId, std::int64_t sheetRevision) {
  _shard->sheetStoredElsewhere(characterId, sheetRevision);
  _services->_market.stored(characterId, sheetRevision);
}

std::shared_ptr<CoopClientLink> CoopWorldHost::connect(std::function<void(std::string)> send,
                                                       std::function<void()> onClosed) {
  auto link = std::make_shared<Link>(*this, std::move(send), std::move(onClosed));
  link->id = _shard->attach(link);
  std::shared_ptr<CoopClientLink> client(new CoopClientLink(*this, link->id));
  client->_link = link;
  link->client = client;
  return client;
}

void CoopWorldHost::settle() {
  while (!_closing.empty()) {
    std::vector<Closing> closing = std::move(_closing);
    _closing.clear();
    for (Closing& c : closing) {
      const auto client = c.client.lock();
      if (!client || !client->_closed) {
        if (client) client->_closed = true;
        _shard->detach(c.id);
      }
      if (c.onClosed) c.onClosed();
    }
  }
}

void CoopWorldHost::advance(double seconds) {
  if (_steps.consume(seconds)) {
    do {
      _shard->tick();
    } while (_steps.consume(0));
  }
  settle();
}

}  // namespace quill::sim
