/*
 * Passes the wording and recognition of a refused logout to the combat status rule, and recognises
 * one exactly matched text besides.
 */
#include "client/core/logout_rules.h"

#include "sim/combat/actor_status.h"

namespace quill::client {

std::string logoutRejectedMessage(bool targeted, double secondsLeft) {
  return sim::CombatStatusAuthority::logoutRejectedMessage(targeted, secondsLeft);
}

bool isLogoutRefusalText(std::string_view text) {
  return text == kFightStatusLogoutRefusal || sim::CombatStatusAuthority::isLogoutRejectedMessage(text);
}

}  // namespace quill::client
