#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "components/game/overlays/kept_look_button.h"

namespace quill::client {
namespace {

// The style's gradient drawn on a clear picture rounds a few levels apart
// from the same gradient drawn on the window; a wrong look is far more.
constexpr int kRounding = 12;

int largestDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  }
  return worst;
}

QImage lookOf(QWidget& button) {
  return button.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The button over the world draws its look once and copies it while nothing
// it shows changes, and looks as a plain button of the same style.
TEST(KeptLookButton, DrawsItsLookAgainOnlyWhenWhatItShowsChanges) {
  QWidget window;
  window.resize(400, 120);
  const QString style = QStringLiteral("font-size: 16px; padding: 6px 14px;");
  auto* kept = new KeptLookButton(QStringLiteral("Leave"), &window);
  auto* plain = new QPushButton(QStringLiteral("Leave"), &window);
  for (QPushButton* b : {static_cast<QPushButton*>(kept), plain}) {
    b->setStyleSheet(style);
    b->adjustSize();
  }
  plain->move(0, 60);
  window.show();
  QApplication::processEvents();
  const QImage first = lookOf(*kept);
  EXPECT_LE(largestDifference(first, lookOf(*plain)), kRounding);
  const int drawn = kept->looksDrawn();
  EXPECT_GE(drawn, 1);
  for (int i = 0; i < 10; ++i) kept->repaint();
  EXPECT_EQ(kept->looksDrawn(), drawn);
  EXPECT_EQ(lookOf(*kept), first);

  struct Change {
    const char* name;
    void (*apply)(QPushButton&);
  };
  const Change changes[] = {
      {"pressed", [](QPushButton& b) { b.setDown(true); }},
      {"new text", [](QPushButton& b) { b.setText(QStringLiteral("Back to the title")); }},
      {"disabled", [](QPushButton& b) { b.setEnabled(false); }},
      {"new style", [](QPushButton& b) { b.setStyleSheet(QStringLiteral("font-size: 22px; padding: 2px;")); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    const QImage before = lookOf(*kept);
    const int count = kept->looksDrawn();
    c.apply(*kept);
    c.apply(*plain);
    QApplication::processEvents();
    const QImage after = lookOf(*kept);
    EXPECT_GT(kept->looksDrawn(), count);
    EXPECT_NE(after, before);
    EXPECT_LE(largestDifference(after, lookOf(*plain)), kRounding);
  }
}

}  // namespace
}  // namespace quill::client
