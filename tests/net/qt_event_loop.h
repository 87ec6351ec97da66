#pragma once
// The one application object of the net tests and a wait that runs its event
// loop until a condition holds, for tests that speak through Qt's sockets.
#include <QCoreApplication>

#include "tests/net/qt_test_support.h"

namespace quill::client::nettest {

inline QCoreApplication& qtApp() {
  static int argc = 1;
  static char name[] = "net_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

using testsupport::waitFor;

}  // namespace quill::client::nettest
