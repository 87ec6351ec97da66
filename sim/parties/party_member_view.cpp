/*
 * Builds party member views whose names all pass through displayName, so none made here is blank.
 */
#include "sim/parties/party_member_view.h"

#include <utility>

#include "sim/core/text.h"

namespace quill::sim {

std::string PartyMemberView::displayName(std::string_view characterName) {
  const std::string_view trimmed = trimAscii(characterName);
  // A name of spaces alone also gets the fallback.
  return trimmed.empty() ? std::string("Adventurer") : std::string(trimmed);
}

PartyMemberView PartyMemberView::forCharacter(std::string actorId, std::string_view characterName) {
  return PartyMemberView{std::move(actorId), displayName(characterName)};
}

}  // namespace quill::sim
