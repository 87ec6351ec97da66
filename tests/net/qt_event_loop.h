#pragma once
// The one application object of the net tests and a wait that runs its event
// loop until a condition holds, for tests that speak through Qt's sockets.
#include <QCoreApplication>
#include <QElapsedTimer>

namespace quill::client::nettest {

inline QCoreApplication& qtApp() {
  static int argc = 1;
  static char name[] = "net_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

// True once `done` holds; false after `ms` milliseconds without it. A met
// condition returns at once, so the bound only decides how long a failure takes.
template <class P>
bool waitFor(P done, int ms = 8000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace quill::client::nettest
