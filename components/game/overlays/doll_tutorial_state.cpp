#include "components/game/overlays/doll_tutorial_state.h"

#include "components/game/overlays/doll_tutorial_guide.h"

namespace quill::client {

DollTutorialState::CharacterToken DollTutorialState::newCharacterToken() {
  static CharacterToken next = 0;
  return ++next;
}

void DollTutorialState::sync(CharacterToken character, const std::function<bool(std::string_view flag)>& flagIsTrue) {
  if (character == 0 || character == _finishedFor || character == _shownFor) return;
  if (dollTutorialPhaseOf(flagIsTrue) != DollTutorialPhase::showProficiency) return;
  _shownFor = character;
  _spotlightActive = true;
  _openRequested = true;
  notifyListeners();
}

bool DollTutorialState::takeOpenRequest() {
  const bool wanted = _openRequested;
  _openRequested = false;
  return wanted;
}

void DollTutorialState::finish() {
  if (!_spotlightActive) return;
  _spotlightActive = false;
  // A sheet opened by hand while the lesson waited for a fight to end ends
  // it: the lesson's own opening, still pending, is not wanted any more.
  _openRequested = false;
  // Sent or not, this character's lesson is over for this run; a lost
  // intent leaves the world's flag unset, and the next login shows it again.
  _finishedFor = _shownFor;
  if (_submit) (void)_submit(sim::DollTutorialDoneIntent{"local"});
  notifyListeners();
}

DollTutorialState& dollTutorialState() {
  static DollTutorialState state;
  return state;
}

}  // namespace quill::client
