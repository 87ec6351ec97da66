#pragma once
// The stalker's damage bonus: it grows only while the stalker keeps exactly
// three tiles from its mark, and lingers four seconds after stalking ends.
#include <string>

namespace quill::sim {

class HeadlessActor;
class HeadlessDungeonState;
class SpellRulePorts;

void beginStalkFocus(HeadlessActor& actor);
void endStalkFocus(HeadlessActor& actor, bool dead);
void adoptStalkFocusMark(HeadlessActor& actor);
void clearStalkFocusMark(HeadlessActor& actor);
void tickStalkFocus(HeadlessActor& actor, HeadlessDungeonState& world, SpellRulePorts& ports, double dt);
[[nodiscard]] double accumulateStalkFocusBonus(bool inPosition, double bonus, double gain) noexcept;
[[nodiscard]] double tickStalkFocusLinger(double elapsed, double linger) noexcept;
[[nodiscard]] long long scaleStalkFocusDamage(long long damage, double bonus) noexcept;
[[nodiscard]] std::string stalkFocusHudLabel(bool stalking, double bonus, double linger);

}  // namespace quill::sim
