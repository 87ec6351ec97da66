#pragma once
// What the client's tests share: the folder of the built content pack and a
// wait that runs the Qt event loop until a condition holds.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <cstdlib>
#include <string>

namespace quill::client::testsupport {

// The content pack the build copies beside the binaries; ctest names it in
// QUILL_DATA_DIR, and a run from the source folder finds it under build/.
inline std::string dataFolder() {
  const char* dir = std::getenv("QUILL_DATA_DIR");
  return dir != nullptr ? dir : "build/bin/data";
}

// True once `done` holds; false after `ms` milliseconds without it. A met
// condition returns at once, so the bound only decides how long a failure
// takes: it is generous, since a loaded machine may take seconds to answer.
template <class P>
bool waitFor(P done, int ms = 20000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The same wait for widgets that leave by deleteLater, which a loop run from
// a test body never deletes on its own: what the events of each round let go
// of is gone before the condition is looked at again.
template <class P>
bool waitForWithDeletes(P done, int ms = 20000) {
  bool first = true;
  return waitFor(
      [&] {
        if (!first) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        first = false;
        return static_cast<bool>(done());
      },
      ms);
}

// Runs the application's own event loop, so a window's frame timer drives the
// game at its pace (rather than a loop of processEvents calls), until `done`
// holds or the time is up.
template <class Done>
bool runUntil(Done done, int timeoutMs) {
  QEventLoop loop;
  QElapsedTimer clock;
  clock.start();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done() || clock.elapsed() >= timeoutMs) loop.quit();
  });
  poll.start(10);
  if (!done()) loop.exec();
  return done();
}

// Points the client's relay at the given ports for as long as it lives (the
// test's own server's relay), and puts the environment back afterwards. Left
// alone, a client signed in to a loopback server looks for the relay at its
// default ports, where another server on this machine may be listening: its
// answer to a stranger's token signs the player out.
class RelayPortsForTest {
 public:
  RelayPortsForTest(int tcp, int ws) {
    set("QUILLMOOR_RELAY_TCP_PORT", tcp, _tcp);
    set("QUILLMOOR_RELAY_WS_PORT", ws, _ws);
  }
  ~RelayPortsForTest() {
    restore("QUILLMOOR_RELAY_TCP_PORT", _tcp);
    restore("QUILLMOOR_RELAY_WS_PORT", _ws);
  }
  RelayPortsForTest(const RelayPortsForTest&) = delete;
  RelayPortsForTest& operator=(const RelayPortsForTest&) = delete;

 private:
  struct Before {
    bool had = false;
    QByteArray value;
  };
  static void set(const char* name, int port, Before& before) {
    before.had = qEnvironmentVariableIsSet(name);
    before.value = qgetenv(name);
    qputenv(name, QByteArray::number(port));
  }
  static void restore(const char* name, const Before& before) {
    if (before.had) {
      qputenv(name, before.value);
    } else {
      qunsetenv(name);
    }
  }
  Before _tcp, _ws;
};

}  // namespace quill::client::testsupport
