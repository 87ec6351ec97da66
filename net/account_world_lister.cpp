/*
 * Adapts the account session's world list to the callback form that the simulation link uses,
 * converting each record on the way. The owner is checked before the request and again when the
 * answer arrives, as it may go in between.
 */
#include "net/account_world_lister.h"

#include "sim/server/world_services.h"

namespace quill::client {

WorldSummary worldSummaryOf(const AccountWorld& world) {
  WorldSummary out;
  out.shardId = QString::fromStdString(world.shardId);
  out.host = QString::fromStdString(world.host);
  out.tcpPort = world.tcpPort;
  out.wsPort = world.wsPort;
  out.playerCount = world.playerCount;
  out.maxPlayers = world.maxPlayers;
  switch (sim::worldReleaseMatchOf(world.appBuild, world.appVersion)) {
    case sim::WorldReleaseMatch::same:
      out.releaseMatch = ReleaseMatch::same;
      break;
    case sim::WorldReleaseMatch::older:
      out.releaseMatch = ReleaseMatch::older;
      break;
    case sim::WorldReleaseMatch::newer:
      out.releaseMatch = ReleaseMatch::newer;
      break;
    case sim::WorldReleaseMatch::unknown:
      out.releaseMatch = ReleaseMatch::unknown;
      break;
  }
  return out;
}

// The account is held by reference and the weak pointer does not keep it alive, so `owner` must
// expire no later than the account is destroyed.
WorldLister accountWorldLister(AccountSession& account, std::weak_ptr<bool> owner) {
  return [&account, owner](std::function<void(std::optional<std::vector<WorldSummary>>)> done) {
    if (owner.expired()) return done(std::nullopt);
    account.listWorlds([owner, done](std::optional<std::vector<AccountWorld>> worlds, std::optional<AccountError>) {
      // The error is dropped, so the caller sees none for every failure; an empty list is passed
      // on as a list.
      if (owner.expired() || !worlds) return done(std::nullopt);
      std::vector<WorldSummary> out;
      out.reserve(worlds->size());
      for (const AccountWorld& w : *worlds) out.push_back(worldSummaryOf(w));
      done(std::move(out));
    });
  };
}

}  // namespace quill::client
