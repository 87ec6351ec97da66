#pragma once
// What the listeners do when the process runs out of file descriptors: the
// soft limit raised at start where the hard one allows, a warning when the
// connection caps could pass it, and an accept loop that pauses on EMFILE
// instead of failing at once, again and again, on the connection still waiting.
#include <boost/asio/awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quill::sim {
class WorldSimLog;
}

namespace quill::server {

// Raises the soft descriptor limit to the hard one; returns the soft limit in force after.
[[nodiscard]] std::uint64_t raiseDescriptorLimit();

// Logs a warning when `connectionCaps` (every listener's cap, plus what the
// stores and logs hold open) exceeds `descriptorLimit`; true when it did.
bool warnWhenCapsExceed(std::uint64_t connectionCaps, std::uint64_t descriptorLimit, sim::WorldSimLog& log);

// One accept loop's pauses. Every accept error but a closed acceptor comes
// here: out of descriptors (or memory) waits a quarter of a second, so the
// connections that hold them can end; a connection the peer dropped before
// it was taken is passed over at once. An episode out of descriptors is
// logged once as it begins, and once, with the pauses it took, when the
// loop takes a connection again.
class AcceptPauses {
 public:
  AcceptPauses(sim::WorldSimLog& log, std::string listener) : _log(&log), _listener(std::move(listener)) {}
  [[nodiscard]] boost::asio::awaitable<void> after(const boost::system::error_code& ec);
  // A connection was taken.
  void accepted();

 private:
  sim::WorldSimLog* _log;
  std::string _listener;
  std::uint64_t _pauses = 0;
  std::chrono::steady_clock::time_point _since;
};

}  // namespace quill::server
