#include "sim/server/coop_world_host.h"

#include <nlohmann/json.hpp>
#include <set>

#include "sim/protocol/envelope.h"
#include "sim/protocol/wire_parse.h"
#include "sim/server/account_stash_store.h"
#include "sim/server/marketplace_store.h"
#include "sim/server/shard_world.h"
#include "sim/server/trade_transaction_store.h"

namespace quill::sim {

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
  MemoryMarketplaceStore _market{_trades, _stashes};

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
