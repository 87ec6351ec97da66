/*
 * Plays a bloom on each revived player other than the local one. The bridge's event puts the actor
 * in a short queue, and update asks for its figure each frame until it is there or the wait runs
 * out.
 */
#include "components/game/spells/revival_blooms.h"

#include <algorithm>
#include <cmath>

#include "components/game/bridge/game_world_sim_bridge.h"
#include "components/game/effects/body_spark_bursts.h"
#include "sim/protocol/messages_combat.h"

namespace quill::client {

RevivalBlooms::RevivalBlooms(Ports ports) : engine::Component(0), _ports(std::move(ports)) {}

void RevivalBlooms::wire(GameWorldSimBridge& bridge) {
  bridge.on<sim::ActorRevivedEvent>([this](const sim::ActorRevivedEvent& e) { revived(e.actorId); });
}

void RevivalBlooms::revived(const std::string& actorId) {
  if (_ports.isLocalActor && _ports.isLocalActor(actorId)) return;
  const auto known = std::find_if(_waiting.begin(), _waiting.end(), [&](const Waiting& w) { return w.actorId == actorId; });
  if (known != _waiting.end()) {
    known->waited = 0;
    return;
  }
  // A full queue gives up its oldest entry for the new one.
  if (_waiting.size() >= kMaxWaiting) _waiting.erase(_waiting.begin());
  _waiting.push_back({actorId, 0});
}

void RevivalBlooms::update(double dt) {
  const double step = std::isfinite(dt) && dt > 0 ? dt : 0.0;
  std::erase_if(_waiting, [&](Waiting& w) {
    // A handle answers only while its figure lives: a raised one blooms.
    if (CreatureHandle figure = _ports.figureOf ? _ports.figureOf(w.actorId) : CreatureHandle{}; figure) {
      if (_ports.play) _ports.play(std::make_shared<ExuraEffect>(std::move(figure)));
      return true;
    }
    // Counted after the look, so even a frame longer than the limit asks for the figure once.
    w.waited += step;
    return w.waited > kWaitSeconds;
  });
}

}  // namespace quill::client
