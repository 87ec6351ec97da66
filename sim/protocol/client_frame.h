#pragma once
// What the server reads of a client's message, from its text in one pass: the
// envelope's kind and, for the kinds it acts on, the message's own record (a
// hello, an acknowledgement, an intent already decoded for its sender),
// without a tree of the whole frame.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "sim/protocol/envelope.h"
#include "sim/protocol/sim_message.h"

namespace quill::sim {

// The intent of a "sim_intent", bound to the sender's actor; none when its
// "type" is missing, null or names no intent.
struct ClientIntent {
  std::optional<SimIntent> intent;
  bool operator==(const ClientIntent&) const = default;
};

struct ClientFrame {
  std::string type;  // "t" when it is a text, else empty
  std::variant<std::monostate, SimHelloMessage, SimAckMessage, SimRefreshMessage, SimFloorInterestMessage, ClientIntent>
      payload;
  // The whole message, for the rare kinds the server takes as they stand
  // (poses and effects it relays, social requests); null for the others.
  wire::Json tree;
  // The error the payload's reader met (a value of a kind it does not take).
  // It is raised where the payload is used, so a message the server never
  // acts on (one before the hello, say) faults nobody. A faulty hello still
  // holds its "shardId" when that is a text, which is all routing reads.
  std::optional<std::string> fault;

  // The payload; throws wire::WireDecodeError when its reader failed.
  template <class T>
  [[nodiscard]] const T& get() const {
    if (fault) throw wire::WireDecodeError(*fault);
    return std::get<T>(payload);
  }
};

// Two readings of one text agree: the same kind, payload and tree, and a
// fault in both or neither (its wording is for the log and may differ).
[[nodiscard]] bool sameReading(const ClientFrame& a, const ClientFrame& b);

// The frame as clientFrameFromJson(parseWireJson(text)) reads it (see
// sameReading). Throws wire::WireDecodeError where parseWireJson does: text
// that is not JSON or breaks one of the wire's bounds. Linear in the text's
// size: a frame whose payload holds a value of the wrong kind is walked once
// more without building anything, and only the rare frames the one-pass
// reader leaves to the tree reader (escaped keys, a faulty hello) are parsed
// into a tree.
[[nodiscard]] ClientFrame readClientFrame(std::string_view text, const std::string& senderActorId);

// The one-pass reader alone: none for a frame it leaves to the tree reader,
// and it throws for any refusal or type error it meets (worded its own way).
// For tests and the fuzz target, which hold it to the tree reader.
[[nodiscard]] std::optional<ClientFrame> readClientFrameInOnePass(std::string_view text,
                                                                  const std::string& senderActorId);

// The tree reader every frame is held to.
[[nodiscard]] ClientFrame clientFrameFromJson(const wire::Json& message, const std::string& senderActorId);

}  // namespace quill::sim
