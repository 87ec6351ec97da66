#pragma once
// Whether a drawing hands work to Qt's global thread pool. Qt's raster
// painter splits a large fill or a scaled picture into pieces for that pool
// and waits for them; on a loaded machine the pool's threads wait for a
// processor and the frame waits with them. The probe holds every thread of
// the pool busy while the drawing runs on the calling thread: a drawing that
// needs the pool cannot finish until a watchman lets the pool go after
// `patience`, and is reported as having waited for it. A drawing that
// stays on its thread finishes long before.
#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace quill::testing {

// True when `draw` finished without waiting for the pool.
inline bool drawsWithoutQtsPool(const std::function<void()>& draw,
                                std::chrono::milliseconds patience = std::chrono::seconds(5)) {
  QThreadPool* pool = QThreadPool::globalInstance();
  const int threads = std::max(1, pool->maxThreadCount());
  // Shared with the pool's tasks, which may still be leaving them after
  // this returns.
  auto held = std::make_shared<QSemaphore>();
  auto release = std::make_shared<QSemaphore>();
  for (int i = 0; i < threads; ++i) {
    pool->start([held, release] {
      held->release();
      release->acquire();
    });
  }
  held->acquire(threads);
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::atomic<bool> waitedForPool = false;
  std::thread watchman([&] {
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, patience, [&] { return done; })) waitedForPool = true;
    lock.unlock();
    // Lets the pool go either way, so a drawing that waits on it ends.
    release->release(threads);
  });
  draw();
  {
    std::lock_guard lock(m);
    done = true;
  }
  cv.notify_all();
  watchman.join();
  return !waitedForPool;
}

}  // namespace quill::testing
