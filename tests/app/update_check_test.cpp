/*
 * Exercises the client's update path from the bottom up: reading a version from manifest text,
 * comparing build numbers, fetching the deployed build over HTTP, and handing the player to a
 * store or web page. Each stage takes its inputs as callbacks or plain values, so the tests pass
 * in canned answers and need no outside network. Most callbacks fire inside the call, so results
 * are checked on the next line. The HTTP tests are the exception: they run a server and an event
 * loop in one thread, joined by the fetch helper.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "client/update/store_update.h"
#include "client/update/update_check.h"

namespace quill::client {
namespace {

TEST(VersionManifest, FindsTheVersionLine) {
  // The first version line wins, indented or not, and its value is trimmed: "1.7.27+75" comes back
  // although "version: 9" follows.
  EXPECT_EQ(versionFromManifest("name: quillmoor\n   version: 1.7.27+75  \nversion: 9"), "1.7.27+75");
  EXPECT_EQ(versionFromManifest("version:1.2.3+9"), "1.2.3+9");
  EXPECT_EQ(versionFromManifest("no version here\n"), "");
  EXPECT_EQ(versionFromManifest(""), "");
}

TEST(VersionManifest, BuildNumberAfterTheLastPlus) {
  // Zero stands for "no build number": no plus, nothing after it, or text that is not a number.
  // Only the part after the last plus counts, so "1.0+2+7" gives 7, and spaces around the digits
  // are ignored.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"1.2.3+9", 9}, {"1.0+2+7", 7}, {"1.2.3", 0}, {"1.2.3+beta", 0}, {"1.2+ 12 ", 12}, {"", 0}, {"1+", 0},
  };
  for (const auto& [version, build] : cases) EXPECT_EQ(buildNumberOf(version), build) << version;
}

TEST(DeployedBuild, PositiveIntegersOrDigitTextsOnly) {
  using nlohmann::json;
  EXPECT_EQ(deployedBuildNumber(json{{"build_number", 81}}), 81);
  EXPECT_EQ(deployedBuildNumber(json{{"build_number", " 81 "}}), 81);
  // The near misses: zero, a negative, a fraction, a boolean, digits split by a space, a signed
  // text, a missing key, and two documents that are not objects.
  for (const json& value : {json{{"build_number", 0}}, json{{"build_number", -3}}, json{{"build_number", 81.5}},
                            json{{"build_number", true}}, json{{"build_number", "8 1"}}, json{{"build_number", "-3"}},
                            json{{"other", 3}}, json::array({81}), json(81)}) {
    EXPECT_EQ(deployedBuildNumber(value), std::nullopt) << value.dump();
  }
}

BuildSource fixed(std::optional<std::int64_t> value, int* asked = nullptr) {
  // Answers before the call returns. The counter is held by pointer, so it must outlive the
  // source.
  return [value, asked](BuildCallback done) {
    if (asked != nullptr) ++*asked;
    done(value);
  };
}

TEST(CheckForClientUpdate, DecidesInOrder) {
  struct Case {
    std::optional<std::int64_t> latest;
    std::int64_t running;
    UpdateCheckResult expected;
  };
  const Case cases[] = {
      {75, 75, {UpdateCheckStatus::upToDate, std::nullopt}},
      {74, 75, {UpdateCheckStatus::upToDate, std::nullopt}},
      {76, 75, {UpdateCheckStatus::updateAvailable, 76}},
      {std::nullopt, 75, {UpdateCheckStatus::checkFailed, std::nullopt}},
  };
  // A latest build below the running one counts as up to date: 74 against 75 offers nothing, while
  // 76 is reported together with its number.
  for (const auto& c : cases) {
    std::optional<UpdateCheckResult> result;
    checkForClientUpdate(fixed(c.latest), fixed(c.running), [&](UpdateCheckResult r) { result = r; });
    EXPECT_EQ(result, c.expected);
  }
  // Running build 0 has nothing to compare with, so the check must end before it asks for the
  // latest build; the counter staying at 0 proves the order.
  int asked = 0;
  std::optional<UpdateCheckResult> result;
  checkForClientUpdate(fixed(90, &asked), fixed(0), [&](UpdateCheckResult r) { result = r; });
  EXPECT_EQ(result->status, UpdateCheckStatus::checksDisabled);
  EXPECT_EQ(asked, 0);
}

// A one-shot HTTP server on 127.0.0.1 that answers every request with a fixed reply.
class LocalHttpServer {
 public:
  LocalHttpServer(QByteArray status, QByteArray body) : _status(std::move(status)), _body(std::move(body)) {
    QObject::connect(&_server, &QTcpServer::newConnection, [this] {
      // One signal can stand for several waiting connections, hence the loop. The sockets are
      // children of the server and are deleted with it.
      while (QTcpSocket* socket = _server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          // TCP may deliver the request head in pieces, so bytes are collected until the blank
          // line that ends it.
          _request += socket->readAll();
          if (!_request.contains("\r\n\r\n")) return;
          if (_status.isEmpty()) return;  // never answers: the client's time limit must end it
          socket->write("HTTP/1.1 " + _status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                        QByteArray::number(_body.size()) + "\r\nConnection: close\r\n\r\n" + _body);
          // Closes only after the queued reply has been written out.
          socket->disconnectFromHost();
        });
      }
    });
    // Port 0 lets the system pick a free one; origin() reads it back, so it is meaningful only
    // after this call.
    EXPECT_TRUE(_server.listen(QHostAddress::LocalHost, 0));
  }
  QUrl origin() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort())); }
  const QByteArray& request() const { return _request; }

 private:
  QTcpServer _server;
  QByteArray _status;
  QByteArray _body;
  QByteArray _request;
};

std::optional<std::int64_t> fetch(const QUrl& origin, int timeoutMs = 8000) {
  std::optional<std::int64_t> result;
  bool finished = false;
  QEventLoop loop;
  fetchDeployedBuildFromOrigin({.origin = origin, .timeoutMs = timeoutMs, .nowMs = [] { return std::int64_t{1234}; }},
                               [&](std::optional<std::int64_t> build) {
                                 result = build;
                                 finished = true;
                                 loop.quit();
                               });
  // A last resort for a callback that never comes, well above the default limit of 8 seconds. The
  // loop is the timer's context, so a late timer cannot touch a dead loop.
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  // The callback may already have run. Its quit() would then have been lost, and exec() would sit
  // until the 20 second timer.
  if (!finished) loop.exec();
  EXPECT_TRUE(finished);
  return result;
}

TEST(FetchDeployedBuild, ReadsVersionJsonWithTheCacheBreaker) {
  LocalHttpServer server("200 OK", R"({"build_number": "81", "release": "1.8.0"})");
  EXPECT_EQ(fetch(server.origin()), 81);
  EXPECT_TRUE(server.request().startsWith("GET /version.json?t=1234 HTTP/1.1\r\n")) << server.request().toStdString();
  EXPECT_TRUE(server.request().toLower().contains("cache-control: no-cache"));
}

TEST(FetchDeployedBuild, FailuresAnswerNone) {
  // The body is a valid answer, so only the 404 status can make this fail.
  LocalHttpServer notFound("404 Not Found", R"({"build_number": 81})");
  EXPECT_EQ(fetch(notFound.origin()), std::nullopt);
  LocalHttpServer notJson("200 OK", "<html>");
  EXPECT_EQ(fetch(notJson.origin()), std::nullopt);
  // The empty status keeps the server silent, and the 300 ms limit has to end the request.
  LocalHttpServer silent("", "");
  EXPECT_EQ(fetch(silent.origin(), 300), std::nullopt);
  EXPECT_EQ(fetch(QUrl()), std::nullopt);
}

TEST(FetchDeployedBuild, ResolvesAgainstTheOriginPath) {
  EXPECT_EQ(versionDocumentUrl(QUrl("https://play.example/game/"), 5).toString(),
            "https://play.example/game/version.json?t=5");
  EXPECT_EQ(versionDocumentUrl(QUrl("https://play.example"), 5).toString(), "https://play.example/version.json?t=5");
}

TEST(StoreUpdate, DesktopOpensTheWebGamePage) {
  StoreUpdateServices services;
  std::vector<QUrl> opened;
  bool canOpen = true;
  services.openUrl = [&](const QUrl& url, std::function<void(bool)> done) {
    opened.push_back(url);
    done(canOpen);
  };
  std::optional<StoreUpdateStatus> status;
  requestClientUpdate(StoreUpdatePlatform::other, services, [&](StoreUpdateStatus s) { status = s; });
  EXPECT_EQ(status, StoreUpdateStatus::openedListing);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], webGamePage());
  EXPECT_EQ(opened[0].path(), "/");
  canOpen = false;
  requestClientUpdate(StoreUpdatePlatform::other, services, [&](StoreUpdateStatus s) { status = s; });
  EXPECT_EQ(status, StoreUpdateStatus::couldNotOpen);
}

TEST(StoreUpdate, AndroidFallsBackFromTheImmediateUpdateToTheListings) {
  StoreUpdateServices services;
  std::vector<QUrl> opened;
  services.openUrl = [&](const QUrl& url, std::function<void(bool)> done) {
    opened.push_back(url);
    // Only web links open here, so the market link fails and the https listing is tried second.
    done(url.scheme() == "https");
  };
  // Captured by reference: assigning a new outcome below changes what the same services answer
  // next.
  PlayImmediateOutcome outcome = PlayImmediateOutcome::unavailable;
  services.playImmediateUpdate = [&](std::function<void(PlayImmediateOutcome)> done) { done(outcome); };
  std::optional<StoreUpdateStatus> status;
  requestClientUpdate(StoreUpdatePlatform::android, services, [&](StoreUpdateStatus s) { status = s; });
  EXPECT_EQ(status, StoreUpdateStatus::openedListing);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].scheme(), "market");
  outcome = PlayImmediateOutcome::denied;
  requestClientUpdate(StoreUpdatePlatform::android, services, [&](StoreUpdateStatus s) { status = s; });
  EXPECT_EQ(status, StoreUpdateStatus::declined);
  outcome = PlayImmediateOutcome::started;
  requestClientUpdate(StoreUpdatePlatform::android, services, [&](StoreUpdateStatus s) { status = s; });
  EXPECT_EQ(status, StoreUpdateStatus::handedToPlay);
}

}  // namespace
}  // namespace quill::client

int main(int argc, char** argv) {
  // Sockets, timers and event loops need an application object before the first test runs.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
