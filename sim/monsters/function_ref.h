#pragma once
// A non-owning reference to a callable, for the tile tests and planners that
// every monster step calls many times: no allocation, one indirect call. It
// must not outlive the callable it was made from, so it is only ever a
// parameter, never stored.
#include <concepts>
#include <type_traits>
#include <utility>

namespace quill::sim {

template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, const F&, Args...>)
  FunctionRef(const F& f) noexcept  // NOLINT(google-explicit-constructor)
      : _ctx(static_cast<const void*>(&f)), _call([](const void* ctx, Args... args) -> R {
          return (*static_cast<const F*>(ctx))(std::forward<Args>(args)...);
        }) {}

  R operator()(Args... args) const { return _call(_ctx, std::forward<Args>(args)...); }

 private:
  const void* _ctx;
  R (*_call)(const void*, Args...);
};

}  // namespace quill::sim
