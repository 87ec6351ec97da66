#pragma once
// Projectiles in flight over the actors: a hero's wand missile and arrow,
// a monster's bolt or arrow, a monster's breath, a slam's flash and a
// spell's missile, ball or rock. The world has already decided each hit
// when the client hears of it; the flight shows where it came from, and its
// arrival is when what it struck shows it. Every flight is carried by a
// projectile of its own (an arrow, a magic or heavy missile, a rock; a
// breath by its cone) that holds what it is aimed at by handle, never
// touching what the manager dropped.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "components/game/creatures/creature_manager.h"
#include "engine/components/core/component.h"

namespace quill::client {

class PlacedEffect;

// A cone is a slam's flash of wedges; a breath is a monster's cone of
// fire, which opens from its mouth and fades.
enum class ProjectileKind { magicMissile, arrow, spellOrb, cone, rock, breath };

struct Projectile {
  ProjectileKind kind = ProjectileKind::spellOrb;
  engine::Vector2 position;  // world pixels, centre
  engine::Vector2 to;
  CreatureHandle target;  // followed while it lives; none for a point
  std::uint32_t argb = 0xFFFFFFFF;
  double speed = 0;  // pixels a second
  double age = 0;
  // A cone: its direction (unit), reach in pixels and half angle.
  engine::Vector2 direction;
  double reach = 0;
  double halfAngle = 0;
  // A spell's flight: the colour its trail fades in (none: its own) and
  // the radius of its orb (none: the kind's).
  std::uint32_t trailArgb = 0;
  double radius = 0;
  // A rock's tumble: its spin when thrown and the angles of its specks.
  double spin = 0;
  std::array<double, 4> specks{};
  // A spell's flight: the projectile that moves and draws it, and what its
  // arrival lands.
  std::shared_ptr<PlacedEffect> body;
  std::function<void(engine::Vector2 at, double flewSeconds)> landed;
  std::shared_ptr<std::optional<engine::Vector2>> arrivedAt;
  // A hit's flight lands wherever it ends, short of its mark or not.
  bool landsWhereItEnds = false;
};

// How a spell's flight looks and how fast it goes.
struct FlightStyle {
  std::uint32_t coreArgb = 0xFFFFFFFF;
  std::uint32_t trailArgb = 0;
  double speed = 0;   // pixels a second; none is the kind's
  double radius = 0;  // the orb's; none is the kind's
};

class ProjectileLayer final : public engine::Component {
 public:
  // What a stream of casts can keep in flight; the oldest goes first.
  static constexpr std::size_t kMaxProjectiles = 128;
  static constexpr double kMissileSpeed = 224;
  static constexpr double kArrowSpeed = 240;
  static constexpr double kOrbSpeed = 176;
  static constexpr double kConeSeconds = 0.35;
  // A flight never outlasts this, whatever its length.
  static constexpr double kMaxFlightSeconds = 2.5;

  explicit ProjectileLayer(std::int64_t priority = 105);

  // A flight from a point to a creature (homing) or to a point.
  void launch(ProjectileKind kind, engine::Vector2 from, engine::Vector2 to, std::uint32_t argb,
              CreatureHandle target = {});
  void launch(ProjectileKind kind, engine::Vector2 from, engine::Vector2 to, const FlightStyle& style,
              CreatureHandle target = {});
  // A spell's flight carried by its own projectile (a magic missile, a heavy
  // missile for `spellOrb`, a rock): `landed` is called once, with where it
  // ended and how long it flew, when it arrives; a flight dropped first (a
  // floor change, the bound, a target lost) lands nothing.
  using Landed = std::function<void(engine::Vector2 at, double flewSeconds)>;
  void fly(ProjectileKind kind, engine::Vector2 from, engine::Vector2 to, const FlightStyle& style, Landed landed,
           CreatureHandle target = {});
  // A hit the world already struck, carried to its mark: `landed` is called
  // once, where the flight arrives or, should it end on the way (its mark
  // left the world, the bound), where it ended. Only a floor change drops it.
  void flyHit(ProjectileKind kind, engine::Vector2 from, engine::Vector2 to, std::uint32_t argb, Landed landed,
              CreatureHandle target = {});
  // A slam's flash of a wedge.
  void launchCone(engine::Vector2 from, engine::Vector2 direction, double reachPixels, double halfAngle,
                  std::uint32_t argb);
  // A monster's breath, `rangeTiles` long, for its 0.55 s.
  void launchBreath(engine::Vector2 from, engine::Vector2 direction, int rangeTiles, double halfAngle,
                    std::uint32_t argb);
  // Moves every flight on and drops those that arrived.
  void advance(double dt);
  void clear() { _flights.clear(); }
  void render(engine::Canvas& canvas) override;

  [[nodiscard]] const std::deque<Projectile>& flights() const { return _flights; }

  // The wand missile's colour by element, in element order.
  [[nodiscard]] static std::uint32_t wandArgb(DamageElement element);

  // Tests look inside through these.
  // Every flight begun so far, whether or not it is still flying: a short
  // flight after a long frame begins and lands before anyone looks at it.
  [[nodiscard]] std::uint64_t launched() const { return _launched; }

 private:
  struct Landing {
    Landed landed;
    engine::Vector2 at;
    double flew = 0;
  };
  std::deque<Projectile> _flights;
  std::uint64_t _launched = 0;
  std::vector<engine::Vector2> _scratch;
};

// The centre of a creature's tile, where its flights start and end.
[[nodiscard]] engine::Vector2 creatureCentre(const Creature& c);

}  // namespace quill::client
