#include "engine/core/future.h"

namespace quill::engine {

Future<void> whenAll(const std::vector<Future<void>>& futures) {
  struct Gather {
    Promise<void> promise;
    std::vector<Future<void>> futures;
    std::size_t remaining = 0;
  };
  auto gather = std::make_shared<Gather>();
  for (const auto& f : futures) {
    if (f.valid()) gather->futures.push_back(f);
  }
  gather->remaining = gather->futures.size();
  if (gather->remaining == 0) return Future<void>::ready();
  for (const auto& f : gather->futures) {
    f.then([gather](const Future<void>&) {
      if (--gather->remaining > 0) return;
      for (const auto& each : gather->futures) {
        if (each.hasError()) {
          gather->promise.fail(each.error());
          return;
        }
      }
      gather->promise.complete();
    });
  }
  return gather->promise.future();
}

}  // namespace quill::engine
