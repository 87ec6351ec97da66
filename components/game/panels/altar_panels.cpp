/*
 * Holds the rules of both altar panels: open stores the altar and its callbacks, taps go through
 * choose into AltarSelection, and the tap that completes the choice is sent as one intent. From
 * then on the submitting flag blocks further taps until apply or submissionTimedOut ends the wait.
 * Success closes the state; a refusal empties the choice but leaves the altar open for another
 * try. Listeners hear of changes through notify, which runs after the fields are set.
 */
#include "components/game/panels/altar_panels.h"

#include <algorithm>

#include "components/game/panels/panel_phrase.h"

namespace quill::client {
namespace {

std::string selectText(std::size_t count) {
  if (count == 1) return phrase("Select 1 item from your bag");
  return phrase("Select {count} items from your bag", {{"count", std::to_string(count)}});
}

// Picks the footer line from the selection: with 1 of 3 slots chosen it reads "Select offering 1
// of 3". The last sentence is left for a full choice that is not submitting, which occurs when
// nothing is required or when a listener asks during the first notification in choose.
std::string statusText(const AltarSelection& s, const char* submittingText) {
  if (s.isSubmitting()) return phrase(submittingText);
  if (s.selectedInventoryIndices().size() < s.requiredCount()) {
    return phrase("Select offering {done} of {count}", {{"done", std::to_string(s.selectedInventoryIndices().size())},
                                                        {"count", std::to_string(s.requiredCount())}});
  }
  return phrase("Select the highlighted items above");
}

}  // namespace

std::string offerAltairRejectionText(const std::string& reason) {
  static constexpr std::pair<const char*, const char*> kTexts[] = {
      {"notAdjacent", "Too far from the Offer Altair."},
      {"wrongItem", "That is not the offering this altar accepts."},
      {"inCombat", "You cannot offer while in combat."},
      {"destinationBlocked", "The destination is blocked."},
      {"destinationClosed", "That destination is full."},
      {"badIndex", "That item is no longer in your bag."},
      {"pocketFull", "The pocket is full. Your offering is still in your bag."},
      {"missingKey", "The altar stays cold. It wants something you do not carry."},
  };
  for (const auto& [code, text] : kTexts) {
    if (reason == code) return phrase(text);
  }
  // Reached by codes missing from the table and by the empty reason that answer and
  // submissionTimedOut pass, so a refusal still has a sentence to show.
  return phrase("The offering was not accepted.");
}

std::string summonAltairRejectionText(const std::string& reason) {
  static constexpr std::pair<const char*, const char*> kTexts[] = {
      {"wrongItem", "That is not the offering this altar accepts."},
      {"notAdjacent", "Too far from the Summon Altair."},
      {"inCombat", "You cannot summon while in combat."},
      {"spawnBlocked", "There is no room beside the altar."},
      {"invalidCreature", "This altar has an invalid monster configuration."},
  };
  for (const auto& [code, text] : kTexts) {
    if (reason == code) return phrase(text);
  }
  return phrase("The summoning was not accepted.");
}

// ---- The choice.

bool AltarSelection::selectInventoryIndex(std::int64_t slotIndex) {
  // Duplicates are kept on purpose, since each entry stands for one item: slots 4, 4, 7 give two
  // items from slot 4. With a required count of zero this returns false for every slot, so such an
  // altar has to go through beginEmpty.
  if (_submitting || _selected.size() >= _required) return false;
  _selected.push_back(slotIndex);
  return _selected.size() == _required;
}

bool AltarSelection::beginSubmit() {
  // An empty choice passes when nothing is required, which is what beginEmpty relies on. The flag
  // makes a second call fail until refused or reset clears it.
  if (_submitting || _selected.size() != _required) return false;
  _submitting = true;
  return true;
}

void AltarSelection::reset(std::size_t requiredCount) {
  _selected.clear();
  _required = requiredCount;
  _submitting = false;
  _message.reset();
}

// Keeps the required count, so the same altar can be tried again. The message outlives later taps
// and goes only with reset or the next refusal.
void AltarSelection::refused(std::string message) {
  _submitting = false;
  _selected.clear();
  _message = std::move(message);
}

std::int64_t AltarSelection::timesSelected(std::int64_t slotIndex) const {
  return std::count(_selected.begin(), _selected.end(), slotIndex);
}

// ---- What both altars share.

template <class Altar, class Intent>
void AltarOverlayState<Altar, Intent>::openOver(const Altar& altar, AltarBagRows rows, Submit submit) {
  _altar = altar;
  // One tap is needed per listed item id, so an altar with no items requires zero. No notification
  // is sent here: the callers do that once their own fields are set too.
  _selection.reset(altar.itemIds.size());
  _rows = std::move(rows);
  _submit = std::move(submit);
}

template <class Altar, class Intent>
void AltarOverlayState<Altar, Intent>::close() {
  // Closing an idle state stays silent. The message is checked as well because answer can store a
  // refusal when no altar is open, and that text must still be clearable.
  if (!_altar && !_selection.message() && !_selection.isSubmitting()) return;
  _altar.reset();
  _selection.reset(0);
  _rows = nullptr;
  _submit = nullptr;
  notify();
}

// Notifies once for the tap, even one that was not accepted, and again when submission begins, so
// listeners see the new count and then the busy state. Returning true obliges the caller to send,
// because the selection is already marked as submitting.
template <class Altar, class Intent>
bool AltarOverlayState<Altar, Intent>::choose(std::int64_t slotIndex) {
  if (!_altar || !_submit) return false;
  const bool complete = _selection.selectInventoryIndex(slotIndex);
  notify();
  if (!complete || !_selection.beginSubmit()) return false;
  notify();
  return true;
}

template <class Altar, class Intent>
bool AltarOverlayState<Altar, Intent>::beginEmpty() {
  if (!_altar || !_submit || !_selection.beginSubmit()) return false;
  notify();
  return true;
}

template <class Altar, class Intent>
void AltarOverlayState<Altar, Intent>::send(const Intent& intent) const {
  // An immediate success runs close, which empties _submit; calling the member directly would
  // destroy the function while it is still executing.
  const Submit submit = _submit;
  submit(intent);
}

template <class Altar, class Intent>
void AltarOverlayState<Altar, Intent>::answer(bool success, const std::optional<std::string>& reason) {
  if (success) return close();
  _selection.refused(_rejection(reason.value_or("")));
  notify();
}

template <class Altar, class Intent>
void AltarOverlayState<Altar, Intent>::submissionTimedOut() {
  // Makes a late timeout harmless: once an answer has ended the wait, it cannot wipe a new choice.
  if (!_selection.isSubmitting()) return;
  _selection.refused(_rejection(""));
  notify();
}

template <class Altar, class Intent>
std::string AltarOverlayState<Altar, Intent>::status() const {
  return statusText(_selection, _submittingText);
}

template <class Altar, class Intent>
void AltarOverlayState<Altar, Intent>::notify() const {
  if (_changed) _changed();
}

// The template bodies live in this file and the header declares these two instantiations extern,
// so another altar type needs a line in both places.
template class AltarOverlayState<sim::OfferAltair, sim::OfferAltairIntent>;
template class AltarOverlayState<sim::SummonAltair, sim::SummonAltairIntent>;

// ---- The offer altar.

OfferAltairOverlayState::OfferAltairOverlayState() : AltarOverlayState(&offerAltairRejectionText, "Offering...") {}

void OfferAltairOverlayState::open(const sim::OfferAltair& altar, AltarBagRows rows, Submit submit) {
  openOver(altar, std::move(rows), std::move(submit));
  notify();
}

bool OfferAltairOverlayState::offer(std::int64_t slotIndex) {
  if (!choose(slotIndex)) return false;
  send(sim::OfferAltairIntent{{}, _altar->x, _altar->y, _selection.selectedInventoryIndices()});
  return true;
}

bool OfferAltairOverlayState::submitKeyOnly() {
  // beginEmpty comes last because it changes state; the checks before it must pass first.
  if (!_altar || !_altar->isKeyOnly() || !beginEmpty()) return false;
  send(sim::OfferAltairIntent{{}, _altar->x, _altar->y, {}});
  return true;
}

void OfferAltairOverlayState::apply(const sim::OfferAltairResultEvent& result) {
  answer(result.success, result.reason);
}

std::string OfferAltairOverlayState::instruction() const {
  if (_selection.requiredCount() == 0) return phrase("The altar reads what you carry...");
  return selectText(_selection.requiredCount());
}

// ---- The summon altar.

SummonAltairOverlayState::SummonAltairOverlayState() : AltarOverlayState(&summonAltairRejectionText, "Summoning...") {}

void SummonAltairOverlayState::open(const sim::SummonAltair& altar, AltarBagRows rows, Submit submit) {
  openOver(altar, std::move(rows), std::move(submit));
  // Each opening starts as a public summon, reset before notify so that listeners never see the
  // previous altar's choice.
  _private = false;
  notify();
}

bool SummonAltairOverlayState::summon(std::int64_t slotIndex) {
  if (!choose(slotIndex)) return false;
  sim::SummonAltairIntent intent;
  intent.tileX = _altar->x;
  intent.tileY = _altar->y;
  intent.inventoryIndices = _selection.selectedInventoryIndices();
  intent.private_ = _private;
  send(intent);
  return true;
}

void SummonAltairOverlayState::apply(const sim::SummonAltairResultEvent& result) {
  answer(result.success, result.reason);
}

void SummonAltairOverlayState::setPrivateSummon(bool on) {
  // An unchanged value causes no notification. During submission the choice is frozen, because the
  // intent already carries its own copy of the flag.
  if (on == _private || _selection.isSubmitting()) return;
  _private = on;
  notify();
}

std::string SummonAltairOverlayState::instruction() const {
  return selectText(_selection.requiredCount());
}

}  // namespace quill::client
