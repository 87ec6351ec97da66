#pragma once
// The stalker's damage bonus: it grows only while the stalker keeps exactly
// three tiles from its mark, raises every hit the stalker deals, and lingers
// four seconds after stalking ends. Combat ends stalking and scales the hits,
// the target rules move the mark, the spell rules start it and tick it; the
// client's HUD shows the same label.
#include <string>

namespace quill::sim {

class HeadlessActor;

void beginStalkFocus(HeadlessActor& actor);
// Stalking ends; a living stalker keeps its bonus for the linger.
void endStalkFocus(HeadlessActor& actor, bool dead);
void adoptStalkFocusMark(HeadlessActor& actor);
void clearStalkFocusMark(HeadlessActor& actor);
[[nodiscard]] double accumulateStalkFocusBonus(bool inPosition, double bonus, double gain) noexcept;
[[nodiscard]] double tickStalkFocusLinger(double elapsed, double linger) noexcept;
[[nodiscard]] long long scaleStalkFocusDamage(long long damage, double bonus) noexcept;
[[nodiscard]] std::string stalkFocusHudLabel(bool stalking, double bonus, double linger);

}  // namespace quill::sim
