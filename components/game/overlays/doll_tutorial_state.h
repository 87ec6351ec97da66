#pragma once
// The training doll's lesson on the client: once the world marks the first
// hit on a doll, the character sheet opens on its Stats tab with a gold
// spotlight round the proficiency card and a line explaining it; closing the
// sheet ends the lesson, which is told to the world once.
#include <cstdint>
#include <functional>
#include <string_view>

#include "client/core/notifier.h"
#include "sim/protocol/messages_quest.h"

namespace quill::client {

class DollTutorialState final : public Notifier {
 public:
  // Each world's character has a token of its own: a new login is shown again.
  using CharacterToken = std::uint64_t;
  [[nodiscard]] static CharacterToken newCharacterToken();

  [[nodiscard]] bool spotlightActive() const { return _spotlightActive; }
  // Raises the spotlight once per character when its flags say it hit a doll
  // and has not yet seen the proficiency bar.
  void sync(CharacterToken character, const std::function<bool(std::string_view flag)>& flagIsTrue);
  // Whether the sheet should open; the request is taken, nobody is told.
  [[nodiscard]] bool takeOpenRequest();
  // Ends the lesson: tells the world once; nothing without a spotlight.
  void finish();
  // Hands the lesson's end to the world; false when it could not be sent.
  void setSubmit(std::function<bool(const sim::DollTutorialDoneIntent&)> submit) { _submit = std::move(submit); }

  // Tests look inside through these.
  [[nodiscard]] bool finishedFor(CharacterToken character) const { return _finishedFor == character; }

 private:
  bool _spotlightActive = false;
  bool _openRequested = false;
  CharacterToken _shownFor = 0;
  CharacterToken _finishedFor = 0;
  std::function<bool(const sim::DollTutorialDoneIntent&)> _submit;
};

[[nodiscard]] DollTutorialState& dollTutorialState();

// The caption under the spotlit card.
inline constexpr const char* kDollTutorialCaption = "Every hit on a Training Doll fills this bar. Tap anywhere to close.";

}  // namespace quill::client
