#include <gtest/gtest.h>

#include <QApplication>

// One application for every overlay test: the game view's widgets need it
// before the first fixture is made.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
