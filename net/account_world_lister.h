#pragma once
// The account service's world list, as the simulation link needs it to move
// a player off a closing world.
#include <memory>

#include "net/sim_session.h"
#include "save/account_session.h"

namespace quill::client {

[[nodiscard]] WorldSummary worldSummaryOf(const AccountWorld& world);

// Lists the worlds of `account`'s current cluster; none when the list could
// not be had, and none once `owner` is gone: the account session belongs
// to a flow that may end before the link does.
[[nodiscard]] WorldLister accountWorldLister(AccountSession& account, std::weak_ptr<bool> owner);

}  // namespace quill::client
