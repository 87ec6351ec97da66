/*
 * Puts the arena overlay manager's cooldown and last refusal into a panel model, and turns the
 * chosen option into a start intent or a close. The window keeps no state of its own besides its
 * ports: open state, cooldown and refusal are read from the manager at each call.
 */
#include "components/game/panels/arena_screen.h"

#include <nlohmann/json.hpp>

#include "components/game/panels/npc_proxies.h"
#include "components/game/panels/panel_phrase.h"
#include "sim/protocol/messages_party.h"
#include "sim/server/world_services.h"

namespace quill::client {

bool ArenaScreenState::openFor(const NpcScreenRequest& request) {
  if (request.screen != NpcScreen::arena) return false;
  _manager->openWithCooldown(request.cooldownSeconds);
  return true;
}

bool ArenaScreenState::canStart() const {
  // A cooldown that is not a number keeps the way shut as well.
  const double cooldown = _manager->cooldownRemainingSeconds();
  // NaN fails every ordered comparison, so this form refuses it, while a test for "not above zero"
  // would let it through.
  return cooldown <= 0;
}

PanelScreenModel ArenaScreenState::model() const {
  PanelScreenModel m;
  m.title = phrase("Arena Master");
  m.text = phrase(
      "Bring up to five party members against champions mirroring each member\u2019s level, proficiency, and gear. "
      "Win experience, gold, and a Soul or Blessed Gem.");
  const double cooldown = _manager->cooldownRemainingSeconds();
  if (cooldown > 0) {
    m.text += "\n\n" + phrase("Next fight in {time}.", {{"time", sim::AccountPlayCooldown::formatRemaining(cooldown)}});
  }
  if (const auto sentence = arenaRejectLabel(_manager->rejectReason(), cooldown)) m.text += "\n" + phrase(*sentence);
  // Square brackets mark the way in as open, round ones as shut. The option stays in the list
  // either way, because choose() goes by position: 0 enters, 1 closes.
  m.options.push_back(canStart() ? "[" + phrase("Enter the Arena") + "]" : "(" + phrase("Enter the Arena") + ")");
  m.options.push_back(phrase("Close"));
  m.text = wrapPanelText(m.text);
  m.footer = phrase("1-9 choose   Esc close");
  return m;
}

bool ArenaScreenState::choose(std::size_t index) {
  bool acted = false;
  if (index == 0) {
    acted = startMatch();
  } else if (index == 1) {
    close();
    acted = true;
  }
  // The click sounds for a refused start too; only an index past the two options is silent.
  if (index <= 1 && _ports.playSound) _ports.playSound("ui/click");
  return acted;
}

bool ArenaScreenState::startMatch() {
  if (!_ports.submit || !canStart()) return false;
  // The old refusal goes before the send: cleared afterwards, it could take with it a new one that
  // arrived during the submit.
  _manager->clearRejectReason();
  const std::string id = _ports.actorId ? _ports.actorId() : std::string();
  _ports.submit(sim::SimIntent(sim::StartArenaMatchIntent{id.empty() ? std::string("local") : id}));
  // The answer comes as events: a refusal shows the next time the window does.
  _manager->close();
  return true;
}

}  // namespace quill::client
