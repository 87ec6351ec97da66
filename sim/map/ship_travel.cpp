/*
 * Answers what a captain can offer: which ports exist, whether a player may sail to one, and what
 * to say when not. statusFor() weighs land, story flags and gold; rejectionFor() puts combat in
 * front of it and turns the status into a reason code, which rejectMessage() turns into a
 * sentence.
 */
#include "sim/map/ship_travel.h"

#include "sim/map/floor_ids.h"

namespace quill::sim {

// Floor 0 stands for a land the catalog does not know.
std::int64_t ShipPort::floorId() const {
  const Land* land = Lands::byId(landId);
  return land == nullptr ? 0 : Lands::floorIdFor(*land);
}

// A port without an unlock flag is open to everyone; one with a flag stays unknown when the test
// is empty.
bool ShipPort::knownBy(const StoryFlagTest& flags) const {
  return !unlockFlag || (flags && flags(*unlockFlag));
}

const std::vector<ShipPort>& ShipTravel::ports() {
  // Built once and kept for the life of the program, so the pointers portFor() hands out stay
  // valid.
  static const std::vector<ShipPort> table{
      {"mainland", 60, 112, std::nullopt},
      {"kemet", 82, 93, std::nullopt},
      {"niflheim", 93, 106, std::nullopt},
      {"vozavuzovo", 182, 104, std::string("story.vozavuzovo_permit")},
  };
  return table;
}

const ShipPort* ShipTravel::portFor(std::string_view landId) {
  for (const ShipPort& p : ports()) {
    if (p.landId == landId) return &p;
  }
  return nullptr;
}

ShipDestinationStatus ShipTravel::statusFor(const Land* land, std::int64_t gold, const StoryFlagTest& flags,
                                            const ShipPort& port) {
  // No land counts as mainland, so the mainland port then reads as here.
  const std::string_view here = land != nullptr ? std::string_view(land->id) : std::string_view("mainland");
  if (port.landId == here) return ShipDestinationStatus::here;
  if (!port.knownBy(flags)) return ShipDestinationStatus::unknown;
  // The fare itself is enough: 150 gold sails, 149 does not. Gold comes last, so a locked port
  // reads as unknown even to a player who could not pay.
  return gold >= kFare ? ShipDestinationStatus::available : ShipDestinationStatus::notEnoughGold;
}

std::optional<std::string> ShipTravel::rejectionFor(const Land* land, std::int64_t gold, const StoryFlagTest& flags,
                                                    const ShipPort& port, bool inCombat) {
  if (inCombat) return "in_combat";
  switch (statusFor(land, gold, flags, port)) {
    case ShipDestinationStatus::available:
      return std::nullopt;
    case ShipDestinationStatus::here:
      return "already_here";
    case ShipDestinationStatus::notEnoughGold:
      return "not_enough_gold";
    case ShipDestinationStatus::unknown:
      return "story_locked";
  }
  return std::nullopt;
}

std::string ShipTravel::rejectMessage(std::string_view reason) {
  struct Row {
    const char* reason;
    const char* sentence;
  };
  // The codes must match those rejectionFor() returns, or the player gets the general sentence
  // below. The fare is written out in the text, so it has to change together with kFare.
  static constexpr Row kRows[] = {
      {"not_enough_gold", "You need 150 gold to pay for the voyage."},
      {"already_here", "We are already moored in that land."},
      {"in_combat", "The ship will not sail while you are in combat."},
      {"no_landing", "The harbour is blocked. Try again soon."},
      {"not_at_captain", "Talk to the captain to set sail."},
      {"story_locked", "No captain sails into that fog without orders."},
  };
  for (const Row& r : kRows) {
    if (reason == r.reason) return r.sentence;
  }
  return "The ship cannot sail right now.";
}

bool ShipTravel::inHarbourSanctuary(std::int64_t floorId, std::int64_t x, std::int64_t y) {
  if (floorId != 400) return false;
  // Two overlapping rectangles with inclusive edges: the second adds rows 101 and 107 at the east
  // end. So (184, 101) is inside and (180, 101) is not.
  return (x >= 175 && x <= 188 && y >= 102 && y <= 106) || (x >= 183 && x <= 188 && y >= 101 && y <= 107);
}

}  // namespace quill::sim
