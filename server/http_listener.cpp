#include "server/http_listener.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <algorithm>
#include <chrono>
#include <list>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "server/account_service.h"
#include "server/address_caps.h"
#include "server/descriptor_limits.h"
#include "sim/server/world_sim_log.h"

namespace quill::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
// Refusals being written at once; past them a connection is closed unanswered.
constexpr std::size_t kMaxRefusalsInFlight = 64;

// The answer to a request the parser refused, or none when the peer only
// went away or timed out.
std::optional<std::pair<http::status, std::string_view>> refusalOf(const boost::system::error_code& ec) {
  if (ec == http::error::body_limit) return std::pair{http::status::payload_too_large, "request too large"};
  if (ec == http::error::header_limit) {
    return std::pair{http::status::request_header_fields_too_large, "request too large"};
  }
  if (ec.category() == http::make_error_code(http::error::bad_target).category() && ec != http::error::end_of_stream &&
      ec != http::error::partial_message) {
    return std::pair{http::status::bad_request, "invalid request"};
  }
  return std::nullopt;
}

// A coroutine of its own, its request held as a parameter (a capture of a
// coroutine lambda does not outlive the lambda).
asio::awaitable<HttpReply> answer(AccountService& service, sim::WorldSimLog& log, HttpRequestView view) {
  try {
    co_return service.handle(view);
  } catch (const std::exception& e) {
    // The connection must still be answered and counted out.
    log.error("account request failed", {{"path", view.path}, {"cause", e.what()}});
    co_return HttpReply{500, R"({"error":"server error"})", {}};
  }
}

}  // namespace

struct HttpListener::State : std::enable_shared_from_this<HttpListener::State> {
  asio::io_context& io;
  tcp::acceptor acceptor;
  AccountService& service;
  sim::WorldSimLog& log;
  HttpLimits limits;
  bool closed = false;
  std::size_t refusing = 0;
  // Requests that hash a password are answered here, off the listener's
  // loop: a hash takes a good part of a second, and one at a time would
  // queue every other request behind it.
  const unsigned hashSlots = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
  asio::thread_pool workers{hashSlots};
  // Requests waiting for a worker, woken as one comes free. Those from the
  // address with the fewest failed sign-ins go first, and addresses that
  // failed more than one name is allowed to hold at most half the workers:
  // a player's sign-in neither queues behind the guesses of others nor waits
  // for a worker they all hold.
  struct HashTurn {
    int failures;
    std::uint64_t order;
    asio::steady_timer* wake;
  };
  static constexpr int kSuspectFailures = 8;
  const std::size_t suspectSlots = std::max(1u, hashSlots / 2);
  std::vector<HashTurn> hashTurns;
  std::size_t hashing = 0;
  std::size_t suspectsHashing = 0;
  std::uint64_t hashOrder = 0;
  // Touched on the listener's own loop only.
  AddressCaps caps;
  // Each open connection, so that a full listener can close one still
  // waiting for its request.
  struct Held {
    const std::string* address;
    beast::tcp_stream* stream;
    std::optional<std::chrono::steady_clock::time_point> waitingSince;  // none while it is answered
    bool closed = false;  // closed to make room, and counted out already
  };
  std::list<Held> held;

  State(asio::io_context& i, const tcp::endpoint& at, AccountService& s, sim::WorldSimLog& l, HttpLimits lim)
      : io(i),
        acceptor(i),
        service(s),
        log(l),
        limits(lim),
        caps({.maxConnections = lim.maxConnections,
              .maxPerAddress = lim.maxPerAddress,
              .crowdedPerAddress = lim.crowdedPerAddress}) {
    acceptor.open(at.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(at);
    acceptor.listen();
  }

  asio::awaitable<void> acceptLoop();
  [[nodiscard]] bool mayHash(int failures) const {
    return hashing < hashSlots && (failures < kSuspectFailures || suspectsHashing < suspectSlots);
  }
  void startHashing(int failures) {
    ++hashing;
    if (failures >= kSuspectFailures) ++suspectsHashing;
  }
  asio::awaitable<void> takeHashTurn(int failures);
  void passHashTurn(int failures);
  bool closeForNewcomer(const std::string& address);
  asio::awaitable<void> serve(tcp::socket socket, std::string address);
  [[nodiscard]] std::string busyAnswer() const;
  asio::awaitable<void> refuse(tcp::socket socket);
};

// The client reads the wait from the header; the body says why.
std::string HttpListener::State::busyAnswer() const {
  http::response<http::string_body> res{http::status::service_unavailable, 11};
  res.set(http::field::server, "quillmoor-server");
  res.set(http::field::content_type, "application/json; charset=utf-8");
  res.set(http::field::retry_after, std::to_string(limits.retryAfterSeconds));
  res.body() = R"({"error":"server busy","retryAfterSeconds":)" + std::to_string(limits.retryAfterSeconds) + "}";
  res.keep_alive(false);
  res.prepare_payload();
  std::ostringstream text;
  text << res;
  return text.str();
}

asio::awaitable<void> HttpListener::State::refuse(tcp::socket socket) {
  auto self = shared_from_this();
  beast::tcp_stream stream(std::move(socket));
  stream.expires_after(std::chrono::seconds(2));
  const std::string answer = busyAnswer();
  boost::system::error_code ec;
  co_await asio::async_write(stream, asio::buffer(answer), asio::redirect_error(asio::use_awaitable, ec));
  co_await closeAfterAnswer(stream);
  --refusing;
}

asio::awaitable<void> HttpListener::State::serve(tcp::socket socket, std::string address) {
  auto self = shared_from_this();
  beast::tcp_stream stream(std::move(socket));
  const auto me = held.insert(held.end(), Held{&address, &stream, std::nullopt});
  beast::flat_buffer buffer;
  boost::system::error_code ec;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(kMaxBodyBytes);
    parser.header_limit(kMaxHeaderBytes);
    stream.expires_after(std::chrono::seconds(30));
    me->waitingSince = std::chrono::steady_clock::now();
    co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    me->waitingSince.reset();
    if (me->closed) break;
    if (ec) {
      // A refused request is told why before the connection closes.
      if (const auto refusal = refusalOf(ec)) {
        http::response<http::string_body> res{refusal->first, 11};
        res.set(http::field::server, "quillmoor-server");
        res.set(http::field::content_type, "application/json; charset=utf-8");
        res.body() = std::string(R"({"error":")") + std::string(refusal->second) + R"("})";
        res.keep_alive(false);
        res.prepare_payload();
        stream.expires_after(std::chrono::seconds(5));
        co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
      }
      break;
    }
    const auto& req = parser.get();
    const std::string_view target(req.target().data(), req.target().size());
    const std::size_t q = target.find('?');
    HttpRequestView view{std::string(req.method_string()),
                         std::string(target.substr(0, q)),
                         q == std::string_view::npos ? std::string() : std::string(target.substr(q + 1)),
                         std::string(req[http::field::authorization]),
                         req.body(),
                         address};
    // Only the requests that hash a password go to the workers, so a queue
    // of sign-ins never holds up a validation or a world list.
    const bool hashes = view.path == "/auth/register" || view.path == "/auth/login" ||
                        view.path == "/auth/reset-password" || view.path == "/account/delete";
    HttpReply r;
    if (hashes) {
      const int failures = service.failuresFrom(address);
      co_await takeHashTurn(failures);
      r = co_await asio::co_spawn(workers, answer(service, log, std::move(view)), asio::use_awaitable);
      passHashTurn(failures);
    } else {
      r = co_await answer(service, log, std::move(view));
    }
    http::response<http::string_body> res{static_cast<http::status>(r.status), req.version()};
    res.set(http::field::server, "quillmoor-server");
    if (r.status != 204) {
      res.set(http::field::content_type, "application/json; charset=utf-8");
      res.body() = r.body;
    }
    for (const auto& [k, v] : r.headers) res.set(k, v);
    res.keep_alive(req.keep_alive());
    res.prepare_payload();
    co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
    if (ec || !res.keep_alive()) break;
  }
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  if (!me->closed) caps.release(address);
  held.erase(me);
}

asio::awaitable<void> HttpListener::State::acceptLoop() {
  auto self = shared_from_this();
  AcceptPauses pauses(log, "http");
  while (!closed) {
    boost::system::error_code ec;
    tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      if (closed) break;
      co_await pauses.after(ec);
      continue;
    }
    pauses.accepted();
    const auto remote = socket.remote_endpoint(ec);
    std::string address = ec ? std::string("unknown") : AddressCaps::keyOf(remote.address());
    const bool admitted = caps.admit(address) || (caps.open() >= limits.maxConnections &&
                                                   closeForNewcomer(address) && caps.admit(address));
    if (!admitted) {
      log.writeLimited("connection refused http", sim::LogLevel::warn, "connection refused: server busy",
                       {{"port", "http"}, {"cap", caps.capReached(address)}, {"peer", address}});
      // Told at once and closed: a peer holding many idle connections cannot starve the others.
      if (refusing < kMaxRefusalsInFlight) {
        ++refusing;
        asio::co_spawn(io, refuse(std::move(socket)), asio::detached);
      } else {
        // Past the refusals lingering at once the answer goes without waiting.
        answerAndCloseNow(socket, busyAnswer());
      }
      continue;
    }
    socket.set_option(tcp::no_delay(true), ec);
    asio::co_spawn(io, serve(std::move(socket), std::move(address)), asio::detached);
  }
}

asio::awaitable<void> HttpListener::State::takeHashTurn(int failures) {
  // Whoever waits could not start when last a worker came free, nor since.
  if (mayHash(failures)) {
    startHashing(failures);
    co_return;
  }
  asio::steady_timer wake(io, asio::steady_timer::time_point::max());
  hashTurns.push_back({failures, ++hashOrder, &wake});
  boost::system::error_code ec;
  // Woken by passHashTurn, which has counted it in.
  co_await wake.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

void HttpListener::State::passHashTurn(int failures) {
  --hashing;
  if (failures >= kSuspectFailures) --suspectsHashing;
  for (;;) {
    auto next = hashTurns.end();
    for (auto it = hashTurns.begin(); it != hashTurns.end(); ++it) {
      if (!mayHash(it->failures)) continue;
      if (next == hashTurns.end() || it->failures < next->failures ||
          (it->failures == next->failures && it->order < next->order)) {
        next = it;
      }
    }
    if (next == hashTurns.end()) return;
    startHashing(next->failures);
    next->wake->cancel();
    hashTurns.erase(next);
  }
}

// A full listener makes room for a caller holding fewer than others: the
// connection of the address holding the most that has waited longest for its
// request is closed. Peers renewing slow requests from a few dozen addresses
// would otherwise keep every newcomer out; between addresses holding alike
// nothing is closed, so they cannot take each other's places in turn.
bool HttpListener::State::closeForNewcomer(const std::string& address) {
  std::map<std::string_view, std::size_t> holds;
  for (const Held& h : held) {
    if (!h.closed) ++holds[*h.address];
  }
  const auto own = holds.find(address);
  const std::size_t newcomerHolds = own == holds.end() ? 0 : own->second;
  // Past its own share a caller waits whatever others hold.
  if (newcomerHolds >= limits.crowdedPerAddress) return false;
  auto oldest = held.end();
  std::size_t oldestHolds = 0;
  for (auto it = held.begin(); it != held.end(); ++it) {
    if (it->closed || !it->waitingSince) continue;
    const std::size_t n = holds[*it->address];
    // Past the swap its address must still hold more than the newcomer's.
    if (n <= newcomerHolds + 1) continue;
    if (oldest == held.end() || n > oldestHolds || (n == oldestHolds && *it->waitingSince < *oldest->waitingSince)) {
      oldest = it;
      oldestHolds = n;
    }
  }
  if (oldest == held.end()) return false;
  oldest->closed = true;
  oldest->stream->close();
  caps.release(*oldest->address);
  return true;
}

HttpListener::HttpListener(asio::io_context& io, const tcp::endpoint& at, AccountService& service,
                           sim::WorldSimLog& log, HttpLimits limits)
    : _state(std::make_shared<State>(io, at, service, log, limits)) {
  asio::co_spawn(io, _state->acceptLoop(), asio::detached);
}

HttpListener::~HttpListener() { close(); }

std::uint16_t HttpListener::port() const { return _state->acceptor.local_endpoint().port(); }

void HttpListener::close() {
  if (_state->closed) return;
  _state->closed = true;
  // Waits for a request being answered: the service it calls may go next.
  _state->workers.stop();
  _state->workers.join();
  boost::system::error_code ec;
  _state->acceptor.close(ec);
}

}  // namespace quill::server
