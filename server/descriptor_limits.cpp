/*
 * Keeps the listeners going when descriptors run short. raiseDescriptorLimit returns its result in
 * the form warnWhenCapsExceed compares: 0 for unknown, the largest value for unlimited. An accept
 * loop calls after() on a failed accept and accepted() on a successful one. The two share a pause
 * count that is nonzero while an episode lasts, so one warning and one closing line frame it.
 */
#include "server/descriptor_limits.h"

#include <sys/resource.h>

#include <boost/asio/error.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <chrono>
#include <string>

#include "sim/server/world_sim_log.h"

namespace quill::server {

std::uint64_t raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    // The copy replaces limit only on success, so a refused raise still reports the old soft
    // limit.
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : static_cast<std::uint64_t>(limit.rlim_cur);
}

bool warnWhenCapsExceed(std::uint64_t connectionCaps, std::uint64_t descriptorLimit, sim::WorldSimLog& log) {
  // Equal passes: caps of 1024 under a limit of 1024 stay quiet, 1025 warn.
  if (descriptorLimit == 0 || connectionCaps <= descriptorLimit) return false;
  log.warn("connection caps exceed the descriptor limit",
           {{"caps", std::to_string(connectionCaps)},
            {"limit", std::to_string(descriptorLimit)},
            {"hint", "raise the hard limit (ulimit -Hn, LimitNOFILE) or lower the caps"}});
  return true;
}

boost::asio::awaitable<void> AcceptPauses::after(const boost::system::error_code& ec) {
  namespace asio = boost::asio;
  // ENFILE, the system-wide file table being full, is compared by number because Asio has no name
  // for it.
  const bool exhausted = ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
                         ec == asio::error::no_memory || ec.value() == ENFILE;
  if (!exhausted) co_return;
  if (_pauses++ == 0) {
    _since = std::chrono::steady_clock::now();
    _log->warn("out of descriptors; accepting paused", {{"listener", _listener}, {"cause", ec.message()}});
  }
  // The connection not taken stays queued, so an immediate retry would fail again and spin.
  asio::steady_timer wait(co_await asio::this_coro::executor, std::chrono::milliseconds(250));
  boost::system::error_code ignored;
  co_await wait.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

void AcceptPauses::accepted() {
  if (_pauses == 0) return;
  // Whole seconds, rounded down: three pauses, about 750 ms, log as 0.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - _since);
  _log->info(
      "accepting resumed",
      {{"listener", _listener}, {"pauses", std::to_string(_pauses)}, {"seconds", std::to_string(seconds.count())}});
  _pauses = 0;
}

}  // namespace quill::server
