// A player's sign-in while others guess at names: the real server on
// loopback with the interactive password cost, sixteen connections signing in
// with a fresh unknown name each time, as fast as they are answered, from one
// address or from sixteen, and
// one player signing in over and over from an address of their own. Reports
// the player's median and 90th-percentile sign-in time, how many of the
// guesses were checked against a hash (401) or refused before one (429), and
// the cores the process kept busy (the server and its callers together).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "server/server_app.h"

namespace quill::build_paths {
extern const char* const sourceRoot;  // this build's, made by CMake
}  // namespace quill::build_paths

namespace quill::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

std::unique_ptr<beast::tcp_stream> connectFrom(asio::io_context& io, std::uint16_t port, const std::string& from) {
  auto stream = std::make_unique<beast::tcp_stream>(io);
  stream->socket().open(tcp::v4());
  stream->socket().bind(tcp::endpoint(asio::ip::make_address(from), 0));
  stream->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  return stream;
}

// One request on a connection kept open for the next.
int post(beast::tcp_stream& stream, const std::string& path, const nlohmann::json& body) {
  stream.expires_after(std::chrono::seconds(30));
  beast::http::request<beast::http::string_body> req{beast::http::verb::post, path, 11};
  req.set(beast::http::field::host, "127.0.0.1");
  req.set(beast::http::field::content_type, "application/json");
  req.body() = body.dump();
  req.prepare_payload();
  beast::http::write(stream, req);
  beast::flat_buffer buffer;
  beast::http::response<beast::http::string_body> res;
  beast::http::read(stream, buffer, res);
  return static_cast<int>(res.result_int());
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int post(std::uint16_t port, const std::string& from, const std::string& path, const nlohmann::json& body) {
  asio::io_context io;
  return post(*connectFrom(io, port, from), path, body);
}

// state.range(0): the guessers' addresses (0: nobody guesses).
void SignInWhileOthersGuess(benchmark::State& state) {
  const auto addresses = static_cast<int>(state.range(0));
  const auto dir = std::filesystem::temp_directory_path() / ("quill-sign-in-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  ServerConfig config;
  config.bindAddress = "127.0.0.1";
  config.tcpPort = config.wsPort = config.httpPort = 0;
  config.relayTcpPort = config.relayWsPort = 0;
  config.contentDir = quill::build_paths::sourceRoot;
  config.dataDir = dir.string();
  config.tokenSecret = "sign-in-bench-secret-0123456789abcdef";
  config.stepReportSeconds = 0;
  auto app = std::make_unique<ServerApp>(config);
  std::thread loop([&] { app->run(); });
  const std::uint16_t port = app->httpPort();
  const std::string player = "127.0.0.60";
  (void)post(port, player, "/auth/register",
             {{"username", "ada_lovelace"}, {"password", "correct horse"}, {"email", "ada@example.org"}});

  std::atomic<bool> stop = false;
  std::atomic<int> hashed = 0, refused = 0;
  std::vector<std::thread> guessers;
  for (int g = 0; addresses > 0 && g < 16; ++g) {
    guessers.emplace_back([&, g] {
      const std::string from = "127.0.1." + std::to_string(1 + g % addresses);
      asio::io_context io;
      std::unique_ptr<beast::tcp_stream> stream;
      for (int n = 0; !stop; ++n) {
        try {
          if (!stream) stream = connectFrom(io, port, from);
          const int status =
              post(*stream, "/auth/login",
                   {{"username", "guess_" + std::to_string(g) + "_" + std::to_string(n)}, {"password", "hunter22"}});
          (status == 429 ? refused : hashed)++;
        } catch (const boost::system::system_error&) {
          stream.reset();
        }
      }
    });
  }
  std::vector<double> ms;
  const double cpuBefore = cpuSeconds();
  const auto wallBefore = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    const int status = post(port, player, "/auth/login", {{"username", "ada_lovelace"}, {"password", "correct horse"}});
    const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (status != 200) state.SkipWithError("the player was not signed in");
    ms.push_back(took);
    state.SetIterationTime(took / 1000.0);
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  state.counters["cores"] = (cpuSeconds() - cpuBefore) / wall;
  stop = true;
  for (std::thread& t : guessers) t.join();
  app->stop();
  loop.join();
  app.reset();
  std::filesystem::remove_all(dir);
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
  }
  state.counters["guesses_hashed"] = hashed.load();
  state.counters["guesses_refused"] = refused.load();
}

// 150 sign-ins of the player, each while all sixteen guessers keep on.
BENCHMARK(SignInWhileOthersGuess)
    ->Arg(0)
    ->Arg(1)
    ->Arg(16)
    ->Iterations(150)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill::server

BENCHMARK_MAIN();
