#include "app/test_driver/gui_stall_trace.h"

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QMetaEnum>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace quill::client {
namespace {

GuiStallTrace* g_trace = nullptr;

constexpr std::size_t kMaxWorded = 4096;

std::int64_t nowNs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The nanoseconds the thread whose schedstat `file` holds open has waited
// on a run queue, ready but not running (its second figure); 0 where it is
// not kept. Read again from the start each frame: opening it anew every
// frame cost the traced thread more than the figure is worth.
std::int64_t runQueueNs(int file) {
  if (file < 0) return 0;
  char text[128];
  const ssize_t got = pread(file, text, sizeof text - 1, 0);
  if (got <= 0) return 0;
  text[got] = '\0';
  long long running = 0;
  long long waiting = 0;
  return std::sscanf(text, "%lld %lld", &running, &waiting) == 2 ? waiting : 0;
}

std::string nameOf(const QObject* object) {
  std::string name = object->metaObject()->className();
  if (!object->objectName().isEmpty()) name += " \"" + object->objectName().toStdString() + "\"";
  return name;
}

// The receiver as a reader finds it in the code: its class and name, a
// timer's interval and the first named (or else the nearest) owner.
std::string describeEvent(const QObject* receiver, const QEvent* event) {
  const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
  std::string what = type != nullptr ? type : "event " + std::to_string(static_cast<int>(event->type()));
  what += " to " + nameOf(receiver);
  if (const auto* timer = qobject_cast<const QTimer*>(receiver)) {
    what += " (" + std::to_string(timer->interval()) + " ms)";
  }
  const QObject* owner = receiver->parent();
  while (owner != nullptr && owner->objectName().isEmpty() && owner->parent() != nullptr) owner = owner->parent();
  if (owner != nullptr) what += " in " + nameOf(owner);
  return what;
}

}  // namespace

bool TracedApplication::notify(QObject* receiver, QEvent* event) {
  GuiStallTrace* trace = g_trace;
  if (trace == nullptr || receiver == nullptr) return QApplication::notify(receiver, event);
  trace->begin(receiver, event);
  struct Ends {
    GuiStallTrace* trace;
    ~Ends() {
      if (g_trace == trace) trace->end();
    }
  } ends{trace};
  return QApplication::notify(receiver, event);
}

GuiStallTrace::GuiStallTrace(const QWidget* widget)
    : _widget(widget), _schedstat(open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {
  g_trace = this;
  _lastNs = nowNs(CLOCK_MONOTONIC);
  _lastCpuNs = nowNs(CLOCK_THREAD_CPUTIME_ID);
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    _connections.push_back(QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] {
      charge();
      _waiting = true;
    }));
    _connections.push_back(QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] {
      charge();
      _waiting = false;
    }));
  }
}

GuiStallTrace::~GuiStallTrace() {
  for (const QMetaObject::Connection& connection : _connections) QObject::disconnect(connection);
  if (g_trace == this) g_trace = nullptr;
  if (_schedstat >= 0) close(_schedstat);
}

std::size_t GuiStallTrace::shareOf(const std::string& what) {
  const auto it = std::find_if(_current.begin(), _current.end(), [&](const Share& s) { return s.what == what; });
  if (it != _current.end()) return static_cast<std::size_t>(it - _current.begin());
  _current.push_back({.what = what});
  return _current.size() - 1;
}

// The time since the last change goes to what the thread was doing: the
// innermost open event, else sleeping or the loop's own work.
void GuiStallTrace::charge() {
  const std::int64_t ns = nowNs(CLOCK_MONOTONIC);
  const std::int64_t cpu = nowNs(CLOCK_THREAD_CPUTIME_ID);
  std::size_t share = 0;
  if (!_open.empty()) {
    share = _open.back().share;
  } else {
    share = shareOf(_waiting ? "waiting for events" : "the event loop between events");
  }
  _current[share].wallMs += static_cast<double>(ns - _lastNs) / 1e6;
  _current[share].cpuMs += static_cast<double>(cpu - _lastCpuNs) / 1e6;
  _lastNs = ns;
  _lastCpuNs = cpu;
}

void GuiStallTrace::gapEnds() {
  const std::int64_t runQueue = runQueueNs(_schedstat);
  if (_gapStartNs >= 0) {
    const double wall = static_cast<double>(_lastNs - _gapStartNs) / 1e6;
    if (wall > 33) ++_slowGaps;
    Gap gap{.wallMs = wall,
            .cpuMs = static_cast<double>(_lastCpuNs - _gapStartCpuNs) / 1e6,
            .runQueueMs = static_cast<double>(runQueue - _gapStartRunQueueNs) / 1e6};
    const bool longest = gap.wallMs > _longest.wallMs;
    const bool longestOwn = gap.wallMs - gap.runQueueMs > _longestOwn.wallMs - _longestOwn.runQueueMs;
    if (longest || longestOwn) {
      gap.shares = _current;
      std::sort(gap.shares.begin(), gap.shares.end(),
                [](const Share& a, const Share& b) { return a.wallMs > b.wallMs; });
      if (longest) _longest = gap;
      if (longestOwn) _longestOwn = std::move(gap);
    }
  }
  _gapStartNs = _lastNs;
  _gapStartCpuNs = _lastCpuNs;
  _gapStartRunQueueNs = runQueue;
  // Open events keep their lines (by index) into the next gap, emptied.
  // Their figures are zeroed in place: making each line anew copied its text
  // every frame.
  for (Share& share : _current) {
    share.wallMs = 0;
    share.cpuMs = 0;
    share.count = 0;
  }
}

// Wording every event afresh (its class, names and owners as text, then a
// search of the gap's lines by that text) cost the traced program some
// 3 % of its processor standing idle, a sixtieth of a second at a time; the
// lines keep their places for the whole trace, so a receiver's is kept.
// An owner renamed meanwhile keeps its old name in the line.
std::size_t GuiStallTrace::shareFor(const QObject* receiver, const QEvent* event) {
  const auto* timer = qobject_cast<const QTimer*>(receiver);
  const int interval = timer != nullptr ? timer->interval() : -1;
  // Short-lived receivers (single-shot timers, posted calls) leave their
  // addresses behind; the kept lines start over before they pile up.
  if (_worded.size() >= kMaxWorded) _worded.clear();
  Worded& worded = _worded[WordedKey{receiver, static_cast<int>(event->type())}];
  if (worded.receiver.data() == receiver && worded.parent == receiver->parent() && worded.interval == interval &&
      worded.name == receiver->objectName()) {
    return worded.share;
  }
  worded = Worded{.receiver = const_cast<QObject*>(receiver),
                  .parent = receiver->parent(),
                  .name = receiver->objectName(),
                  .interval = interval,
                  .share = shareOf(describeEvent(receiver, event))};
  return worded.share;
}

void GuiStallTrace::begin(const QObject* receiver, const QEvent* event) {
  charge();
  if (receiver == _widget && event->type() == QEvent::Paint) gapEnds();
  const std::size_t share = shareFor(receiver, event);
  ++_current[share].count;
  _open.push_back({share, _lastNs, _lastCpuNs});
}

void GuiStallTrace::end() {
  charge();
  if (_open.empty()) return;
  const Open done = _open.back();
  _open.pop_back();
  const double wall = static_cast<double>(_lastNs - done.startNs) / 1e6;
  const double cpu = static_cast<double>(_lastCpuNs - done.startCpuNs) / 1e6;
  const std::string& what = _current[done.share].what;
  auto it = std::find_if(_longestEvents.begin(), _longestEvents.end(), [&](const Share& s) { return s.what == what; });
  if (it == _longestEvents.end()) {
    _longestEvents.push_back({.what = what, .wallMs = wall, .cpuMs = cpu, .count = 1});
  } else {
    ++it->count;
    if (wall > it->wallMs) {
      it->wallMs = wall;
      it->cpuMs = cpu;
    }
  }
}

std::string GuiStallTrace::describeLongestEvents() const {
  std::vector<Share> events = _longestEvents;
  std::sort(events.begin(), events.end(), [](const Share& a, const Share& b) { return a.wallMs > b.wallMs; });
  std::string line;
  for (std::size_t i = 0; i < events.size() && i < 6; ++i) {
    char part[64];
    std::snprintf(part, sizeof part, " %.1f ms (cpu %.1f, of %lld) ", events[i].wallMs, events[i].cpuMs,
                  static_cast<long long>(events[i].count));
    line += part + events[i].what + ";";
  }
  return line;
}

std::string GuiStallTrace::describe(const Gap& gap) {
  char head[128];
  std::snprintf(head, sizeof head, "%.1f ms (thread processor %.1f ms, ready for a processor %.1f ms):", gap.wallMs,
                gap.cpuMs, gap.runQueueMs);
  std::string line = head;
  for (const Share& share : gap.shares) {
    if (share.wallMs < 0.5) continue;
    char part[64];
    std::snprintf(part, sizeof part, " %.1f ms (cpu %.1f, x%lld) ", share.wallMs, share.cpuMs,
                  static_cast<long long>(share.count));
    line += part + share.what + ";";
  }
  return line;
}

}  // namespace quill::client
