#include "sim/protocol/client_frame.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "sim/protocol/codec.h"
#include "sim/protocol/wire_parse.h"
#include "sim/protocol/wire_read.h"
#include "sim/protocol/wire_value.h"

namespace quill::sim {
namespace {

using wire::Json;
using wire::WireKind;
using wire::WireObject;
using wire::WireValue;

// The kinds whose message the server takes whole.
bool readWhole(std::string_view type) {
  return type == SimPoseMessage::kType || type == SimSpellFxMessage::kType || type == SimSocialRequestMessage::kType;
}

// The envelope's value readers, as the tree readers of envelope.cpp take a
// value: null reads as missing, any number as an integer, and a wrong kind
// is the tree reader's type error.
std::optional<std::int64_t> intOf(WireValue v, std::string_view key) {
  const WireKind k = v.kind();
  if (k == WireKind::Number) {
    if (const auto i = v.exactInt()) return *i;
  }
  const Json j = v.tree();
  if (j.is_null()) return std::nullopt;
  return wire::readInt(j, key);
}

std::optional<std::string> textOf(WireValue v, std::string_view key) {
  if (v.kind() == WireKind::String) return std::string(v.string());
  const Json j = v.tree();
  if (j.is_null()) return std::nullopt;
  return wire::readString(j, key);
}

bool trueOf(WireValue v) {
  if (v.kind() == WireKind::Boolean) return v.boolean();
  v.check();  // any other kind reads as false, still checked
  return false;
}

SimHelloMessage helloFrom(WireObject& obj) {
  // A hello without a version is the oldest client, as the tree reader has it.
  SimHelloMessage h{.clientSimVersion = 0};
  obj.forEachField([&](std::string_view key, WireValue v) {
    if (key == "clientSimVersion") {
      h.clientSimVersion = intOf(v, key).value_or(0);
    } else if (key == "name") {
      h.name = textOf(v, key).value_or("");
    } else if (key == "shardId") {
      h.shardId = textOf(v, key).value_or("");
    } else if (key == "token") {
      h.token = textOf(v, key);
    } else if (key == "characterId") {
      h.characterId = textOf(v, key);
    } else if (key == "lastAckedBatchSeq") {
      h.lastAckedBatchSeq = std::max<std::int64_t>(0, intOf(v, key).value_or(0));
    } else if (key == "lastAckedTick") {
      h.lastAckedTick = std::max<std::int64_t>(0, intOf(v, key).value_or(0));
    } else if (key == "leaveLoginQueue") {
      h.leaveLoginQueue = trueOf(v);
    } else if (key == "startingLandId") {
      h.startingLandId = textOf(v, key);
    } else {
      v.check();
    }
  });
  return h;
}

SimAckMessage ackFrom(WireObject& obj) {
  SimAckMessage a;
  obj.forEachField([&](std::string_view key, WireValue v) {
    if (key == "tick") {
      a.tick = intOf(v, key).value_or(0);
    } else if (key == "batchSeq") {
      a.batchSeq = std::max<std::int64_t>(0, intOf(v, key).value_or(0));
    } else {
      v.check();
    }
  });
  return a;
}

SimRefreshMessage refreshFrom(WireObject& obj) {
  SimRefreshMessage r;
  obj.forEachField([&](std::string_view key, WireValue v) {
    if (key != "snapshotReason") {
      v.check();
      return;
    }
    std::string reason = textOf(v, key).value_or("");
    r.snapshotReason = reason.empty() ? std::string(kSnapshotReasonManualRefresh) : std::move(reason);
  });
  return r;
}

SimFloorInterestMessage floorInterestFrom(WireObject& obj) {
  SimFloorInterestMessage m;
  obj.forEachField([&](std::string_view key, WireValue v) {
    if (key == "floorId") {
      m.floorId = intOf(v, key).value_or(0);
    } else if (key == "mapPath") {
      m.mapPath = textOf(v, key).value_or("");
    } else if (key == "runtimeRevision") {
      m.runtimeRevision = std::max<std::int64_t>(0, intOf(v, key).value_or(0));
    } else {
      v.check();
    }
  });
  return m;
}

ClientIntent intentFrom(WireObject& obj, const std::string& sender) {
  ClientIntent out;
  obj.forEachField([&](std::string_view key, WireValue v) {
    if (key != "intent") {
      v.check();
      return;
    }
    const WireKind k = v.kind();
    if (k == WireKind::Object) {
      v.withObject([&](WireObject& intent) { out.intent = simIntentFromWire(intent, sender); });
      return;
    }
    // Null reads as the empty object, which names no intent; any other kind
    // is the envelope's type error.
    const Json j = v.tree();
    if (!j.is_null()) wire::throwTypeError(key, "an object", j);
  });
  return out;
}

// The one-pass reader; type is the frame's kind once its tag is read.
std::optional<ClientFrame> readInOnePass(std::string_view text, const std::string& senderActorId, std::string& type) {
  std::optional<ClientFrame> frame;
  wire::readWireText(text, [&](WireValue root) {
    if (root.kind() != WireKind::Object) {
      root.check();  // rare: the tree reader names no kind for it
      return;
    }
    root.withObject([&](WireObject& obj) {
      const auto tag = obj.peekTag("t");
      if (tag.state != WireObject::TagState::Text) {
        // Missing may be a "t" written with escapes, which only the tree
        // reader finds; a tag of another kind names no message.
        obj.check();
        return;
      }
      ClientFrame f;
      f.type = std::string(tag.text);
      type = f.type;
      if (f.type == SimHelloMessage::kType) {
        f.payload = helloFrom(obj);
      } else if (f.type == SimIntentMessage::kType) {
        f.payload = intentFrom(obj, senderActorId);
      } else if (f.type == SimAckMessage::kType) {
        f.payload = ackFrom(obj);
      } else if (f.type == SimRefreshMessage::kType) {
        f.payload = refreshFrom(obj);
      } else if (f.type == SimFloorInterestMessage::kType) {
        f.payload = floorInterestFrom(obj);
      } else if (readWhole(f.type)) {
        f.tree = obj.tree();
      } else {
        obj.check();  // nothing of it is read, but it is still checked
      }
      frame = std::move(f);
    });
  });
  return frame;
}

}  // namespace

std::optional<ClientFrame> readClientFrameInOnePass(std::string_view text, const std::string& senderActorId) {
  std::string type;
  return readInOnePass(text, senderActorId, type);
}

ClientFrame clientFrameFromJson(const Json& message, const std::string& senderActorId) {
  ClientFrame f;
  f.type = envelopeType(message);
  try {
    if (f.type == SimHelloMessage::kType) {
      f.payload = SimHelloMessage::fromJson(message);
    } else if (f.type == SimIntentMessage::kType) {
      // SimIntentMessage::fromJson's reading, without its copy of the intent.
      const Json* intent = wire::presentValue(message, "intent");
      if (intent != nullptr && !intent->is_object()) wire::throwTypeError("intent", "an object", *intent);
      f.payload = ClientIntent{intent != nullptr ? simIntentFromJson(*intent, senderActorId) : std::nullopt};
    } else if (f.type == SimAckMessage::kType) {
      f.payload = SimAckMessage::fromJson(message);
    } else if (f.type == SimRefreshMessage::kType) {
      f.payload = SimRefreshMessage::fromJson(message);
    } else if (f.type == SimFloorInterestMessage::kType) {
      f.payload = SimFloorInterestMessage::fromJson(message);
    } else if (readWhole(f.type)) {
      f.tree = message;
    }
  } catch (const wire::WireDecodeError& e) {
    f.fault = e.what();
    if (f.type == SimHelloMessage::kType) {
      SimHelloMessage routed;
      if (const auto it = message.find("shardId"); it != message.end() && it->is_string()) {
        routed.shardId = it->get<std::string>();
      }
      f.payload = std::move(routed);
    }
  }
  return f;
}

bool sameReading(const ClientFrame& a, const ClientFrame& b) {
  return a.type == b.type && a.payload == b.payload && a.tree == b.tree && a.fault.has_value() == b.fault.has_value();
}

ClientFrame readClientFrame(std::string_view text, const std::string& senderActorId) {
  std::string type;
  try {
    if (auto frame = readInOnePass(text, senderActorId, type)) return std::move(*frame);
  } catch (const wire::WireDecodeError& e) {
    if (!type.empty() && type != SimHelloMessage::kType) {
      // The tag was read, so what failed is a refusal or the payload's type
      // error: a walk of the whole text that builds nothing tells which (a
      // refusal throws again there). Only a hello, whose fault still routes
      // by its "shardId", needs the tree reader.
      wire::checkWireText(text);
      ClientFrame f;
      f.type = std::move(type);
      f.fault = e.what();
      return f;
    }
  }
  // Frames the one-pass reader leaves to the tree reader, and faulty hellos.
  return clientFrameFromJson(wire::parseWireJson(text), senderActorId);
}

}  // namespace quill::sim
