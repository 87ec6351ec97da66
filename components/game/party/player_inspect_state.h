#pragma once
// The client's side of looking at another player's gear: the checks it can
// make itself before asking (its own fight or walk, the target seen
// walking), the request, and the answer that the inspect panel shows until
// it is closed. Refusals are said on the banner and change nothing. Qt-free.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "client/core/notifier.h"
#include "sim/parties/player_inspect_result.h"
#include "sim/protocol/sim_message.h"
#include "sim/world/headless_inventory_entry.h"

namespace quill::sim {
struct PlayerInspectedEvent;
}

namespace quill::client {

class PlayerInspectState final : public Notifier {
 public:
  struct LocalStatus {
    bool inCombat = false;
    bool walking = false;
  };
  struct Ports {
    std::function<std::string()> localActorId;
    std::function<bool(const std::string&)> isLocalActor;
    // False when no world runs yet; the request is then dropped.
    std::function<bool(const sim::SimIntent&)> submit;
    // None before the world is set up: neither fighting nor walking.
    std::function<std::optional<LocalStatus>()> localStatus;
    std::function<void(const std::string& text)> showBanner;
  };
  using Equipment = std::map<std::int64_t, sim::HeadlessInventoryEntry>;

  void attach(Ports ports) { _ports = std::move(ports); }
  void detach() { _ports = {}; }

  [[nodiscard]] const std::optional<std::string>& targetName() const { return _targetName; }
  [[nodiscard]] const std::optional<Equipment>& equipment() const { return _equipment; }

  [[nodiscard]] sim::PlayerInspectResult localCheck(bool targetMoving = false) const;
  void request(const std::string& targetActorId, bool targetMoving, const std::string& targetName);
  void apply(const sim::PlayerInspectedEvent& event);
  void close();

 private:
  [[nodiscard]] std::string localActorId() const;
  void banner(const std::string& text) const {
    if (_ports.showBanner) _ports.showBanner(text);
  }

  Ports _ports;
  std::optional<std::string> _targetName;
  std::optional<Equipment> _equipment;
};

[[nodiscard]] PlayerInspectState& playerInspectState();

}  // namespace quill::client
