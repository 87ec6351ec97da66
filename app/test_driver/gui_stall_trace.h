#pragma once
// Accounts for the GUI thread's time between two paints of one widget, so a
// frame that comes late can be explained by what ran, not guessed at from
// timings under load. Every event the application delivers is timed
// (wall and the thread's own processor time) with its receiver, nested
// events apart from the one they ran inside; the time the event loop slept
// waiting for work, and the time it spent between events (reading the
// display's messages, timer bookkeeping), have their own lines. The longest
// gap's account is kept.
#include <QApplication>
#include <QPointer>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class QWidget;

namespace quill::client {

// The program's application: QApplication, with every delivered event
// handed to the stall trace while one is installed (a pointer test each
// event otherwise).
class TracedApplication final : public QApplication {
 public:
  TracedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

class GuiStallTrace {
 public:
  // What the thread did in one gap, the largest shares first.
  struct Share {
    std::string what;
    double wallMs = 0;
    double cpuMs = 0;
    std::int64_t count = 0;
  };
  struct Gap {
    double wallMs = 0;
    double cpuMs = 0;
    // Ready to run but waiting for a processor (the kernel's run queue).
    double runQueueMs = 0;
    std::vector<Share> shares;
  };

  // Traces the gaps between the paints of `widget` from now on; one trace
  // at a time, installed on the GUI thread of a TracedApplication.
  explicit GuiStallTrace(const QWidget* widget);
  ~GuiStallTrace();
  GuiStallTrace(const GuiStallTrace&) = delete;
  GuiStallTrace& operator=(const GuiStallTrace&) = delete;

  [[nodiscard]] const Gap& longest() const { return _longest; }
  // The gap longest once its run-queue wait is taken away: the longest the
  // program itself kept a frame waiting.
  [[nodiscard]] const Gap& longestOwn() const { return _longestOwn; }
  // Gaps longer than two frames at 60 a second (33 ms).
  [[nodiscard]] std::int64_t slowGaps() const { return _slowGaps; }
  // The longest single events of the whole trace, with what they ran inside
  // them (wall and processor), the longest first; one per kind of event.
  [[nodiscard]] std::string describeLongestEvents() const;
  // A gap on one line: its length, then each share over 0.5 ms.
  [[nodiscard]] static std::string describe(const Gap& gap);

  void begin(const QObject* receiver, const QEvent* event);
  void end();

 private:
  struct Open {
    std::size_t share;
    std::int64_t startNs;
    std::int64_t startCpuNs;
  };
  // A receiver's line for one kind of event, as it was last worded: the
  // object (which clears when it is destroyed, so a new object at the same
  // address is worded anew), its parent, its name and a timer's interval,
  // any change in which words it again.
  struct Worded {
    QPointer<QObject> receiver;
    const QObject* parent = nullptr;
    QString name;
    int interval = -1;
    std::size_t share = 0;
  };
  struct WordedKey {
    const QObject* receiver;
    int type;
    bool operator==(const WordedKey&) const = default;
  };
  struct WordedHash {
    std::size_t operator()(const WordedKey& key) const {
      return std::hash<const void*>()(key.receiver) ^ (static_cast<std::size_t>(key.type) * 0x9E3779B97F4A7C15ULL);
    }
  };
  void charge();
  std::size_t shareOf(const std::string& what);
  std::size_t shareFor(const QObject* receiver, const QEvent* event);
  void gapEnds();

  const QWidget* _widget;
  // The GUI thread's schedstat, opened on it (-1 where there is none).
  int _schedstat = -1;
  std::vector<Open> _open;
  std::vector<Share> _current;
  std::unordered_map<WordedKey, Worded, WordedHash> _worded;
  Gap _longest;
  Gap _longestOwn;
  std::vector<Share> _longestEvents;
  std::int64_t _slowGaps = 0;
  std::int64_t _gapStartNs = -1;
  std::int64_t _gapStartCpuNs = 0;
  std::int64_t _gapStartRunQueueNs = 0;
  std::int64_t _lastNs = 0;
  std::int64_t _lastCpuNs = 0;
  bool _waiting = false;
  std::vector<QMetaObject::Connection> _connections;
};

}  // namespace quill::client
