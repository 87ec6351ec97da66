// The real program as an operator starts it: a data folder another server
// holds, a port another program holds, a store file that is damaged. Each
// refusal stops the program with a non-zero code and one FATAL line that
// names what failed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server_process.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {
namespace {

struct Refusal {
  int exitCode = -1;  // -1: killed, still running after the wait
  std::string log;
};

// Runs the program with `args` until it ends by itself; its log goes to
// `logPath`.
Refusal runToExit(const std::vector<std::string>& args, const std::filesystem::path& logPath) {
  std::vector<std::string> full = {quill::build_paths::serverBinary};
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : full) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  Refusal r;
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 1200 && !ended; ++i) {
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  } else if (WIFEXITED(status)) {
    r.exitCode = WEXITSTATUS(status);
  }
  std::ifstream in(logPath);
  std::stringstream text;
  text << in.rdbuf();
  r.log = text.str();
  return r;
}

std::vector<std::string> flagsFor(const std::filesystem::path& dir, std::uint16_t base) {
  return {"--data-dir",    dir.string(),
          "--content-dir", sourceDir(),
          "--tcp-port",    std::to_string(base),
          "--ws-port",     std::to_string(base + 1),
          "--http-port",   std::to_string(base + 2),
          "--no-relay",    "--fast-password-hashing"};
}

// The one FATAL line of a log, or an empty text.
std::string fatalLine(const std::string& log) {
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("[FATAL]") != std::string::npos) return line;
  }
  return {};
}

TEST(OperatorStart, SecondServerOnOneDataFolderIsRefusedAndTheFirstGoesOn) {
  TempDir dir("op-shared-folder");
  TempDir logs("op-shared-folder-logs");
  ServerProcess first(dir.path(), freePortBase());
  const Refusal second = runToExit(flagsFor(dir.path(), freePortBase()), logs / "second.log");
  EXPECT_EQ(second.exitCode, 1) << second.log;
  const std::string fatal = fatalLine(second.log);
  EXPECT_NE(fatal.find("another server is using the data folder " + dir.string()), std::string::npos) << second.log;
  // The holder is named, for the operator who looks for it.
  EXPECT_NE(fatal.find("process " + std::to_string(first.pid())), std::string::npos) << fatal;
  EXPECT_EQ(second.log.find("server started"), std::string::npos) << second.log;
  // The first one still serves its one world.
  const HttpAnswer worlds = httpCall(first.http(), "GET", "/clusters");
  ASSERT_EQ(worlds.status, 200);
  EXPECT_EQ(worlds.body.dump().find("world-1"), worlds.body.dump().rfind("world-1")) << worlds.body.dump();
}

TEST(OperatorStart, KilledServerLeavesNoLockBehind) {
  TempDir dir("op-killed-holder");
  {
    ServerProcess first(dir.path(), freePortBase());
    first.kill(SIGKILL);
  }
  // Its lock file stays; the lock on it went with the process.
  EXPECT_TRUE(std::filesystem::exists(dir / "server.lock"));
  ServerProcess again(dir.path(), freePortBase());
  EXPECT_EQ(httpCall(again.http(), "GET", "/clusters").status, 200);
}

TEST(OperatorStart, ServerInProcessRefusesAFolderAnotherHoldsAndTakesItOnceFreed) {
  TempDir dir("op-in-process");
  {
    LiveServer first({.dataDir = dir.string()});
    try {
      LiveServer second({.dataDir = dir.string()});
      ADD_FAILURE() << "a second server opened the data folder the first holds";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("another server is using the data folder"), std::string::npos) << e.what();
    }
    EXPECT_EQ(httpCall(first.http(), "GET", "/clusters").status, 200);
  }
  // Stopped, the first lets the next one in.
  LiveServer next({.dataDir = dir.string()});
  EXPECT_EQ(httpCall(next.http(), "GET", "/clusters").status, 200);
}

// Five free ports in a row, for a run with the relay.
std::uint16_t fivePortBase() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    const std::uint16_t low = freePortBase(), high = freePortBase();
    if (low != 0 && high == low + 3) return low;
    if (low != 0) {
      boost::asio::io_context io;
      boost::asio::ip::tcp::acceptor a(io), b(io);
      boost::system::error_code e1, e2;
      a.open(boost::asio::ip::tcp::v4());
      a.bind({boost::asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(low + 3)}, e1);
      b.open(boost::asio::ip::tcp::v4());
      b.bind({boost::asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(low + 4)}, e2);
      if (!e1 && !e2) return low;
    }
  }
  return 0;
}

struct TakenPortCase {
  int offset;  // from the run's first port
  const char* sentence;
};

TEST(OperatorStart, PortAnotherProgramHoldsIsNamedWithItsListenerAndOption) {
  const TakenPortCase cases[] = {
      {0, "cannot listen on TCP port {port} (--tcp-port) at 127.0.0.1 (--bind): address already in use"},
      {1, "cannot listen on WebSocket port {port} (--ws-port) at 127.0.0.1 (--bind): address already in use"},
      {2, "cannot listen on HTTP port {port} (--http-port) at 127.0.0.1 (--bind): address already in use"},
      {3, "cannot listen on relay TCP port {port} (--relay-tcp-port) at 127.0.0.1 (--bind): address already in use"},
      {4,
       "cannot listen on relay WebSocket port {port} (--relay-ws-port) at 127.0.0.1 (--bind): address already in use"},
  };
  for (const TakenPortCase& c : cases) {
    TempDir dir("op-taken-port");
    const std::uint16_t base = fivePortBase();
    ASSERT_NE(base, 0);
    const auto taken = static_cast<std::uint16_t>(base + c.offset);
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor holder(io, {boost::asio::ip::make_address("127.0.0.1"), taken});
    const Refusal r =
        runToExit({"--data-dir", dir.string(), "--content-dir", sourceDir(), "--tcp-port", std::to_string(base),
                   "--ws-port", std::to_string(base + 1), "--http-port", std::to_string(base + 2), "--relay-tcp-port",
                   std::to_string(base + 3), "--relay-ws-port", std::to_string(base + 4), "--fast-password-hashing"},
                  dir / "server.log");
    std::string sentence = c.sentence;
    sentence.replace(sentence.find("{port}"), 6, std::to_string(taken));
    EXPECT_EQ(r.exitCode, 1) << r.log;
    const std::string fatal = fatalLine(r.log);
    EXPECT_NE(fatal.find(sentence), std::string::npos) << fatal;
    // None of the library's insides: its error category, its source file.
    EXPECT_EQ(fatal.find("system:"), std::string::npos) << fatal;
    EXPECT_EQ(fatal.find("boost"), std::string::npos) << fatal;
    // A refused start leaves the folder free for the next one.
    holder.close();
    const std::uint16_t next = freePortBase();
    ServerProcess after(dir.path(), next);
    EXPECT_EQ(httpCall(after.http(), "GET", "/clusters").status, 200);
  }
}

// A server the tests start in a stopped one's place, on the ports its
// clients know, while one of them is held a moment elsewhere: the start is
// tried again until the port is free, and the server is there on the same
// ports, not reported as failed.
TEST(OperatorStart, AServerStartedWhereAPortIsHeldAMomentComesUpOnThatPortOnceFreed) {
  for (const int offset : {0, 2}) {
    SCOPED_TRACE(offset);
    TempDir dir("op-held-a-moment");
    const std::uint16_t base = freePortBase();
    ASSERT_NE(base, 0);
    // Bound and not listening, as the source end of a connection holds one.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor holder(io);
    holder.open(boost::asio::ip::tcp::v4());
    holder.bind({boost::asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(base + offset)});
    std::thread release([&holder] {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      holder.close();
    });
    ServerProcess server(dir.path(), base);
    release.join();
    EXPECT_GT(server.pid(), 0) << "the server was given up on";
    EXPECT_EQ(server.http(), base + 2);
    EXPECT_EQ(httpCall(server.http(), "GET", "/clusters").status, 200);
    std::ifstream in(dir / "server.log");
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find("address already in use"), std::string::npos) << "the port was free from the start";
  }
}

// The same for a server inside the test's process, back in the place of
// one that stopped.
TEST(OperatorStart, AServerInProcessBackInPlaceWaitsOutAPortHeldAMoment) {
  TempDir dir("op-in-process-held");
  LiveServer::Ports ports;
  {
    LiveServer first({.dataDir = dir.string()});
    ports = first.ports();
  }
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor holder(io);
  holder.open(boost::asio::ip::tcp::v4());
  holder.bind({boost::asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(ports.http)});
  std::thread release([&holder] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    holder.close();
  });
  std::unique_ptr<LiveServer> again;
  try {
    again = std::make_unique<LiveServer>(server::ServerConfig{.dataDir = dir.string()}, ports);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  release.join();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->http(), ports.http);
  EXPECT_EQ(httpCall(again->http(), "GET", "/clusters").status, 200);
}

TEST(OperatorStart, BindAddressThatCannotBeUsedIsNamed) {
  const struct {
    const char* bind;
    const char* sentence;
  } cases[] = {
      {"not-an-address", "--bind not-an-address is not an IP address"},
      {"localhost", "--bind localhost is not an IP address"},
      // A documentation address, on no machine.
      {"192.0.2.1", "at 192.0.2.1 (--bind): address not available"},
  };
  for (const auto& c : cases) {
    TempDir dir("op-bad-bind");
    std::vector<std::string> args = flagsFor(dir.path(), freePortBase());
    args.insert(args.end(), {"--bind", c.bind});
    const Refusal r = runToExit(args, dir / "server.log");
    EXPECT_EQ(r.exitCode, 1) << c.bind << "\n" << r.log;
    const std::string fatal = fatalLine(r.log);
    EXPECT_NE(fatal.find(c.sentence), std::string::npos) << fatal;
    EXPECT_EQ(fatal.find("system:"), std::string::npos) << fatal;
  }
}

std::string bytesOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(OperatorStart, DamagedStoreFileIsNamedAndLeftAsItWas) {
  const struct {
    const char* name;
    bool fromRealStore;  // a store the server made, then overwritten in its first page
    const char* reason;
  } cases[] = {
      {"not a store", false, "(file is not a database)"},
      {"damaged store", true, "(database disk image is malformed)"},
  };
  for (const auto& c : cases) {
    TempDir dir("op-damaged-store");
    const std::filesystem::path store = dir / "quillmoor.sqlite";
    if (c.fromRealStore) {
      ServerProcess maker(dir.path(), freePortBase());
      maker.kill(SIGTERM);
      std::string bytes = bytesOf(store);
      ASSERT_GT(bytes.size(), 400U) << c.name;
      // The page header and cell pointers of the schema's page.
      for (std::size_t i = 100; i < 400; ++i) bytes[i] = static_cast<char>(0xAB);
      std::filesystem::remove(dir / "quillmoor.sqlite-wal");
      std::filesystem::remove(dir / "quillmoor.sqlite-shm");
      std::ofstream(store, std::ios::binary | std::ios::trunc) << bytes;
    } else {
      std::ofstream(store, std::ios::binary | std::ios::trunc) << "accounts: ada, corra\nnot a database at all\n";
    }
    const std::string before = bytesOf(store);
    const Refusal r = runToExit(flagsFor(dir.path(), freePortBase()), dir / "server.log");
    EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.log;
    const std::string fatal = fatalLine(r.log);
    EXPECT_NE(fatal.find("the store file " + store.string() + " is damaged " + c.reason), std::string::npos)
        << c.name << "\n"
        << fatal;
    EXPECT_EQ(bytesOf(store), before) << c.name << ": the damaged file was written to";
  }
}

// A content pack whose items file is broken loads as no items at all, without
// a word from the catalog; the server refuses to serve such a world and names
// the file and the record at fault.
TEST(OperatorStart, ContentPackThatDidNotLoadIsRefusedNamingTheFile) {
  TempDir dir("op-broken-pack");
  const std::filesystem::path pack = dir / "pack";
  for (const char* sub : {"assets/import", "assets/maps"}) {
    std::filesystem::create_directories(pack / sub);
    std::filesystem::copy(std::filesystem::path(sourceDir()) / sub, pack / sub,
                          std::filesystem::copy_options::recursive);
  }
  std::ofstream(pack / "assets/import/items.json", std::ios::trunc) << R"({"items": [{"id": 288}]})";
  std::filesystem::create_directories(dir / "data");
  // Ports the system picks: the refusal comes before any listener opens.
  const Refusal r = runToExit({"--data-dir", (dir / "data").string(), "--content-dir", pack.string(), "--tcp-port", "0",
                               "--ws-port", "0", "--http-port", "0", "--no-relay", "--fast-password-hashing"},
                              dir / "server.log");
  EXPECT_EQ(r.exitCode, 1) << r.log;
  const std::string fatal = fatalLine(r.log);
  EXPECT_NE(fatal.find("the content in " + pack.string() + " did not load"), std::string::npos) << fatal;
  EXPECT_NE(fatal.find("items: assets/import/items.json: item 288:"), std::string::npos) << fatal;
  EXPECT_NE(fatal.find("must be a text"), std::string::npos) << fatal;
  EXPECT_EQ(r.log.find("server started"), std::string::npos) << r.log;
}

}  // namespace
}  // namespace quill::testing
