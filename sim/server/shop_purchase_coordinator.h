#pragma once
// Quill-coin purchases on a server: the coins live with the account's stash,
// not the character, so a "personal" cart is priced against the account's
// wallet, committed with the player's new bag to the account stash store in
// one versioned transaction (priced again once when another writer got in
// between), and only then handed to the player. A repeated request is
// refused, never bought twice.
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sim/core/timestamp.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

class AccountStashStore;
class ActorLockTable;
class Clock;
class HeadlessDungeonState;
struct ShopBuyCartIntent;

class ShopPurchaseCoordinator {
 public:
  // Sets a committed bag (rows as stored) and coin balance on the actor; the
  // shard passes one that goes through its determinism record.
  using ApplyPurchase =
      std::function<void(const std::string& actorId, const wire::Json& inventoryRows, std::int64_t quillCoins)>;
  using Done = std::function<void(std::vector<SimEvent> events)>;
  using OnError = std::function<void(std::exception_ptr error)>;

  static constexpr std::int64_t kRequestMemoryMicros = 600'000'000;
  static constexpr std::size_t kMaxRememberedRequests = 20'000;

  ShopPurchaseCoordinator(ActorLockTable& locks, HeadlessDungeonState& world, AccountStashStore& store,
                          const Clock& clock, ApplyPurchase apply = nullptr);

  void handle(const std::string& accountId, const std::string& actorId, const std::string& characterId,
              const ShopBuyCartIntent& intent, Done done, OnError onError);

 private:
  [[nodiscard]] std::vector<SimEvent> handleUnlocked(const std::string& accountId, const std::string& actorId,
                                                     const std::string& characterId, const std::string& key,
                                                     const ShopBuyCartIntent& intent, bool retryOnConflict);
  void rememberRequest(const std::string& key);
  void discardExpiredRequests(Timestamp now);

  ActorLockTable* _locks;
  HeadlessDungeonState* _world;
  AccountStashStore* _store;
  const Clock* _clock;
  ApplyPurchase _apply;
  std::map<std::string, Timestamp> _requestTimes;
  std::deque<std::pair<Timestamp, std::string>> _requestLog;
};

}  // namespace quill::sim
