#pragma once
// SimIntent and SimEvent: value handles over the closed sets of concrete
// intent and event records. A handle shares its immutable record, so copying
// an event into several audiences' lists costs a reference count, and a
// changed message is always a new record.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "sim/protocol/message_list.h"

namespace quill::sim {

enum class IntentKind : std::uint16_t {
#define QUILL_X(T, tag) T,
  QUILL_SIM_INTENTS(QUILL_X)
#undef QUILL_X
};
enum class EventKind : std::uint16_t {
#define QUILL_X(T, tag) T,
  QUILL_SIM_EVENTS(QUILL_X)
#undef QUILL_X
};

inline constexpr std::size_t kIntentKindCount = 0
#define QUILL_X(T, tag) +1
    QUILL_SIM_INTENTS(QUILL_X)
#undef QUILL_X
    ;
inline constexpr std::size_t kEventKindCount = 0
#define QUILL_X(T, tag) +1
    QUILL_SIM_EVENTS(QUILL_X)
#undef QUILL_X
    ;

inline constexpr std::string_view kIntentTags[] = {
#define QUILL_X(T, tag) tag,
    QUILL_SIM_INTENTS(QUILL_X)
#undef QUILL_X
};
inline constexpr std::string_view kEventTags[] = {
#define QUILL_X(T, tag) tag,
    QUILL_SIM_EVENTS(QUILL_X)
#undef QUILL_X
};

template <class T>
struct IntentTraits;
template <class T>
struct EventTraits;
#define QUILL_X(T, tag_)                                       \
  template <>                                                  \
  struct IntentTraits<T> {                                     \
    static constexpr IntentKind kind = IntentKind::T;          \
    static constexpr std::string_view tag = tag_;              \
  };
QUILL_SIM_INTENTS(QUILL_X)
#undef QUILL_X
#define QUILL_X(T, tag_)                                       \
  template <>                                                  \
  struct EventTraits<T> {                                      \
    static constexpr EventKind kind = EventKind::T;            \
    static constexpr std::string_view tag = tag_;              \
  };
QUILL_SIM_EVENTS(QUILL_X)
#undef QUILL_X

template <class T>
concept IntentRecord = requires { IntentTraits<std::remove_cvref_t<T>>::kind; };
template <class T>
concept EventRecord = requires { EventTraits<std::remove_cvref_t<T>>::kind; };

[[nodiscard]] constexpr std::string_view intentTag(IntentKind k) { return kIntentTags[static_cast<std::size_t>(k)]; }
[[nodiscard]] constexpr std::string_view eventTag(EventKind k) { return kEventTags[static_cast<std::size_t>(k)]; }

class SimIntent {
 public:
  template <IntentRecord T>
  SimIntent(T record)  // NOLINT: implicit, so rules can return records directly
      : _kind(IntentTraits<T>::kind), _record(std::make_shared<const T>(std::move(record))) {}

  [[nodiscard]] IntentKind kind() const noexcept { return _kind; }
  [[nodiscard]] std::string_view tag() const noexcept { return intentTag(_kind); }
  // The acting actor; it never travels on the wire.
  [[nodiscard]] const std::string& actorId() const;

  template <IntentRecord T>
  [[nodiscard]] bool is() const noexcept {
    return _kind == IntentTraits<T>::kind;
  }
  template <IntentRecord T>
  [[nodiscard]] const T* as() const noexcept {
    return is<T>() ? static_cast<const T*>(_record.get()) : nullptr;
  }
  [[nodiscard]] const void* record() const noexcept { return _record.get(); }
  // Tests look inside through these. Whether two intents share one record (a
  // rebinding to the same actor copies nothing), asked by the binding's tests.
  [[nodiscard]] bool sameRecord(const SimIntent& o) const noexcept { return _record == o._record; }

  friend bool operator==(const SimIntent& a, const SimIntent& b);

 private:
  IntentKind _kind;
  std::shared_ptr<const void> _record;
};

class SimEvent {
 public:
  template <EventRecord T>
  SimEvent(T record)  // NOLINT: implicit, so rules can push records directly
      : _kind(EventTraits<T>::kind), _record(std::make_shared<const T>(std::move(record))) {}
  // A record a reader filled where it is kept, so none of its fields is moved.
  template <EventRecord T>
  explicit SimEvent(std::shared_ptr<const T> record) : _kind(EventTraits<T>::kind), _record(std::move(record)) {}

  [[nodiscard]] EventKind kind() const noexcept { return _kind; }
  [[nodiscard]] std::string_view tag() const noexcept { return eventTag(_kind); }

  template <EventRecord T>
  [[nodiscard]] bool is() const noexcept {
    return _kind == EventTraits<T>::kind;
  }
  template <EventRecord T>
  [[nodiscard]] const T* as() const noexcept {
    return is<T>() ? static_cast<const T*>(_record.get()) : nullptr;
  }
  [[nodiscard]] const void* record() const noexcept { return _record.get(); }

  friend bool operator==(const SimEvent& a, const SimEvent& b);

 private:
  EventKind _kind;
  std::shared_ptr<const void> _record;
};

}  // namespace quill::sim
