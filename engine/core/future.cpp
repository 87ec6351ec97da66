#include "engine/core/future.h"

namespace quill::engine {

Future<void> whenAll(const std::vector<Future<void>>& futures) {
  // The gathering state keeps the errors, not the handles, so that handles
  // which never settle do not keep each other alive.
  struct Gather {
    Promise<void> promise;
    std::vector<std::exception_ptr> errors;
    std::size_t remaining = 0;
  };
  auto gather = std::make_shared<Gather>();
  std::vector<Future<void>> valid;
  for (const auto& f : futures) {
    if (f.valid()) valid.push_back(f);
  }
  if (valid.empty()) return Future<void>::ready();
  gather->errors.resize(valid.size());
  gather->remaining = valid.size();
  const Future<void> result = gather->promise.future();
  for (std::size_t i = 0; i < valid.size(); ++i) {
    valid[i].then([gather, i](const Future<void>& settled) {
      gather->errors[i] = settled.error();
      if (--gather->remaining > 0) return;
      for (const auto& e : gather->errors) {
        if (e) {
          gather->promise.fail(e);
          return;
        }
      }
      gather->promise.complete();
    });
  }
  return result;
}

}  // namespace quill::engine
