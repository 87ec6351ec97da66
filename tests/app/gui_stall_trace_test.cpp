// What the stall trace of the idle measure writes for each event it timed:
// the receiver as it is when the event comes, though the trace keeps each
// receiver's line between its events.
#include <gtest/gtest.h>

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "app/test_driver/gui_stall_trace.h"

namespace quill::client {
namespace {

std::int64_t countOf(const GuiStallTrace::Gap& gap, const std::string& what) {
  const auto it = std::find_if(gap.shares.begin(), gap.shares.end(),
                               [&](const GuiStallTrace::Share& s) { return s.what == what; });
  return it == gap.shares.end() ? 0 : it->count;
}

void deliver(GuiStallTrace& trace, const QObject* receiver, const QEvent& event) {
  trace.begin(receiver, &event);
  trace.end();
}

TEST(GuiStallTrace, EachEventIsWordedByItsReceiverAsItIsWhenTheEventComes) {
  QWidget frame;
  frame.setObjectName(QStringLiteral("frame"));
  const QPaintEvent paint(QRect(0, 0, 1, 1));
  const QTimerEvent tick(1);
  const QEvent update(QEvent::UpdateRequest);
  auto trace = std::make_unique<GuiStallTrace>(&frame);
  deliver(*trace, &frame, paint);

  QWidget owner;
  owner.setObjectName(QStringLiteral("owner"));
  QTimer timer(&owner);
  timer.setInterval(16);
  deliver(*trace, &timer, tick);
  deliver(*trace, &timer, tick);
  // The ticker waits 17 ms where the last frame came early: another line.
  timer.setInterval(17);
  deliver(*trace, &timer, tick);
  timer.setObjectName(QStringLiteral("ticker"));
  deliver(*trace, &timer, tick);
  // Another kind of event to the same receiver has its own line.
  deliver(*trace, &timer, update);
  QWidget other;
  other.setObjectName(QStringLiteral("other"));
  timer.setParent(&other);
  deliver(*trace, &timer, tick);
  timer.setParent(nullptr);

  // An object destroyed and another made where it stood is worded as itself.
  alignas(QTimer) std::byte place[std::max(sizeof(QTimer), sizeof(QObject))];
  auto* first = new (place) QTimer();
  first->setInterval(5);
  deliver(*trace, first, tick);
  first->~QTimer();
  auto* second = new (place) QObject();
  second->setObjectName(QStringLiteral("second"));
  deliver(*trace, second, tick);
  second->~QObject();

  deliver(*trace, &frame, paint);
  const GuiStallTrace::Gap& gap = trace->longest();
  const struct {
    const char* what;
    std::int64_t count;
  } kLines[] = {
      {"Timer to QTimer (16 ms) in QWidget \"owner\"", 2},
      {"Timer to QTimer (17 ms) in QWidget \"owner\"", 1},
      {"Timer to QTimer \"ticker\" (17 ms) in QWidget \"owner\"", 1},
      {"UpdateRequest to QTimer \"ticker\" (17 ms) in QWidget \"owner\"", 1},
      {"Timer to QTimer \"ticker\" (17 ms) in QWidget \"other\"", 1},
      {"Timer to QTimer (5 ms)", 1},
      {"Timer to QObject \"second\"", 1},
  };
  for (const auto& line : kLines) EXPECT_EQ(countOf(gap, line.what), line.count) << line.what;
  trace.reset();
}

TEST(GuiStallTrace, AGapCountsOnlyTheEventsThatCameInIt) {
  QWidget frame;
  const QPaintEvent paint(QRect(0, 0, 1, 1));
  const QTimerEvent tick(1);
  QTimer timer;
  timer.setInterval(16);
  auto trace = std::make_unique<GuiStallTrace>(&frame);
  deliver(*trace, &frame, paint);
  for (int i = 0; i < 3; ++i) deliver(*trace, &timer, tick);
  deliver(*trace, &frame, paint);
  // The second gap is the longer, and so the one kept.
  deliver(*trace, &timer, tick);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  deliver(*trace, &frame, paint);
  const GuiStallTrace::Gap& gap = trace->longest();
  EXPECT_GE(gap.wallMs, 30);
  EXPECT_EQ(countOf(gap, "Timer to QTimer (16 ms)"), 1);
  trace.reset();
}

}  // namespace
}  // namespace quill::client
