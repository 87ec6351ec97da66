/*
 * Runs the living critters of a floor: spawns them, moves them through a small set of states and
 * draws them with their dust. The layer's update loads sheets, retakes the census when the tiles
 * in view change, then hands over to the swarm, which weighs each kind against its wanted number
 * and steps its critters through fright, calls, movement and glow. Most kinds travel between
 * census cells, rest, and leave when their visits run out; snakes stay near a hole and birds cross
 * once. Drawing is split into a ground pass and a sky pass over the same list.
 */
#include "components/game/ambient/critter_swarm.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "audio/sfx_sounds.h"
#include "components/game/ambient/critter_geometry.h"
#include "components/game/lighting/darkness_compositor.h"
#include "dungeon/editor_autotile.h"
#include "dungeon/outdoor_tiles.h"

namespace quill::client {
namespace {

constexpr double kCritterSwarmPi = 3.141592653589793;
constexpr std::uint32_t kDustColour = 0xFFD8BC7A;

using critter_geometry::centreOf;
using critter_geometry::lengthOf;

// Half-open on the right and bottom, as the view's own edges.
bool inside(const engine::Rect& r, double x, double y) {
  return x >= r.left && y >= r.top && x < r.right && y < r.bottom;
}

// A negative amount shrinks the rectangle, which haunt uses to keep clear of the view's edge.
engine::Rect widened(const engine::Rect& r, double by) {
  return engine::Rect::fromLTRB(r.left - by, r.top - by, r.right + by, r.bottom + by);
}

engine::Paint solid(std::uint32_t argb, double alphaScale = 1) {
  engine::Paint p;
  const engine::Color c = engine::Color::fromArgb32(argb);
  p.color = c.withAlpha(std::clamp(c.a * alphaScale, 0.0, 1.0));
  p.isAntiAlias = false;
  return p;
}

// A soft oval under a body: a full row with shorter rows above and below.
void groundShadow(engine::Canvas& canvas, double x, double y, int width, double opacity) {
  const engine::Paint p = solid(0xFF000000, opacity);
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  // Width 5 gives a half of 2: a row from 2 left to 2 right of x, with rows of 3 above and below.
  const double half = std::floor(width / 2.0);
  canvas.drawRect(engine::Rect::fromLTWH(fx - half, fy, width, 1), p);
  if (width > 2) canvas.drawRect(engine::Rect::fromLTWH(fx - half + 1, fy - 1, width - 2, 1), p);
  if (width > 2) canvas.drawRect(engine::Rect::fromLTWH(fx - half + 1, fy + 1, width - 2, 1), p);
}

}  // namespace

CritterSwarm::CritterSwarm(std::uint64_t seed, std::shared_ptr<Sfx> sfx)
    : _random(seed), _sfx(std::move(sfx)), _entry(_random) {
  _dust.reserve(kDustCapacity);
  _critters.reserve(16);
}

CritterSwarm::~CritterSwarm() {
  // Emptying through release takes the critters' lights out of the sfx object, which dropping the
  // list alone would not do.
  release();
}

void CritterSwarm::setImage(std::string_view sprite, std::shared_ptr<engine::Image> image) {
  for (const CritterKind& k : CritterKind::all()) {
    if (k.sprite == sprite) _images[k.sprite] = std::move(image);
  }
}

std::size_t CritterSwarm::liveDust() const {
  return _dust.size();
}

int CritterSwarm::aliveOf(const CritterKind& kind) const {
  // Critters that are leaving, digging or fading still count, so their places stay taken until
  // they are dropped.
  return static_cast<int>(
      std::count_if(_critters.begin(), _critters.end(), [&](const Critter& c) { return c.kind == &kind; }));
}

void CritterSwarm::release() {
  while (!_critters.empty()) drop(_critters.size() - 1);
  _dust.clear();
  if (_voice != nullptr) _voice->clear();
  for (auto& [name, clock] : _clocks) clock.reset();
  _entry.reset();
}

// Later critters move down by one, so a loop that drops at an index must look at the same index
// again. References into the list do not survive the call.
void CritterSwarm::drop(std::size_t index) {
  if (_critters[index].light != nullptr && _sfx != nullptr) _sfx->removeLightSource(_critters[index].light);
  _critters.erase(_critters.begin() + static_cast<std::ptrdiff_t>(index));
}

void CritterSwarm::update(int detail, engine::Vector2 player, const engine::Rect& view, double dt, double darkness) {
  if (!std::isfinite(dt) || dt < 0) return;
  _entry.track(view, dt);
  if (_voice != nullptr) _voice->tick(dt);
  for (const CritterKind& kind : CritterKind::all()) {
    int wanted = 0;
    // A kind that has lost its cells, or a day kind once darkness reaches 0.5, is wanted zero
    // times; the loop below then sends its critters off instead of erasing them in view.
    if (_census.has(kind) && (!kind.dayOnly || darkness < 0.5)) wanted = ambientWanted(kind.density.cap, detail);
    int alive = aliveOf(kind);
    for (std::size_t i = _critters.size(); i-- > 0 && alive > wanted;) {
      Critter& c = _critters[i];
      if (c.kind != &kind || c.state == CritterState::leave || c.state == CritterState::dig) continue;
      leave(c, view);
      --alive;
    }
    alive = aliveOf(kind);
    const int n = _clocks[kind.name].tick(alive, _random, wanted, dt, kind.density.meanGap);
    int room = wanted - alive;
    for (int k = 0; k < n && room > 0; ++k) {
      // A failed birth still spends its turn.
      room -= spawn(kind, view, room, player);
    }
  }
  const engine::Rect off = widened(view, 64);
  for (std::size_t i = 0; i < _critters.size();) {
    Critter& c = _critters[i];
    c.age += dt;
    if (c.age > 60 && c.state != CritterState::leave && c.state != CritterState::dig) leave(c, view);
    if (c.fading) {
      c.alpha -= dt / 0.6;
      if (c.alpha <= 0) {
        drop(i);
        continue;
      }
      ++i;
      continue;
    }
    // Fright comes before the move, so a critter that takes flight already heads for its new
    // target in this step.
    shy(c, view, player);
    chatter(c, dt);
    move(c, view, dt);
    const bool offScreen = !inside(off, c.x, c.y);
    const bool burrower = c.kind->motion == CritterMotion::burrow;
    // A snake goes once it has sunk 16 pixels, the body length snakePoints draws. The others go
    // when they are 64 pixels outside the view and leaving or flying by, but not in their first
    // second, since they are born outside it.
    if ((burrower && c.state == CritterState::dig && c.depth >= 16) ||
        (!burrower && offScreen &&
         (c.state == CritterState::leave || c.kind->motion == CritterMotion::flyBy) && c.age > 1) ||
        (offScreen && c.age > 60)) {
      drop(i);
      continue;
    }
    glow(c, darkness);
    ++i;
  }
  const engine::Rect dustArea = widened(view, 48);
  for (std::size_t i = 0; i < _dust.size();) {
    DustGrain& d = _dust[i];
    d.age += dt;
    d.vy += 70 * dt;
    d.x += d.vx * dt;
    d.y += d.vy * dt;
    if (d.age >= d.life || !inside(dustArea, d.x, d.y)) {
      // The last grain fills the gap, which is cheap and does no harm as grains need no order; the
      // same index is then tested again.
      d = _dust.back();
      _dust.pop_back();
      continue;
    }
    ++i;
  }
}

// Adds one critter, or a flock for the flyBy kinds, and returns the number added. Zero means no
// suitable cell or no open point at the edge was found.
int CritterSwarm::spawn(const CritterKind& kind, const engine::Rect& view, int room, engine::Vector2 player) {
  const double a = _random.next() * 2 * kCritterSwarmPi;
  const int variant = kind.variants < 2 ? 0 : _random.below(kind.variants);
  if (kind.motion == CritterMotion::burrow) {
    // A snake comes up inside the view, on a census cell at least 56 pixels from the player and a
    // tile in from the edges.
    const auto hole = haunt(kind, view, player, 1.0, std::nullopt);
    if (!hole) return 0;
    Critter c;
    c.kind = &kind;
    c.x = hole->x;
    c.y = hole->y;
    c.phase = a;
    c.state = CritterState::emerge;
    c.timer = 0.3;
    c.heading = _random.next() * 2 * kCritterSwarmPi;
    c.hole = *hole;
    // The trail starts at the hole, so the body appears to come out of it as the head moves on.
    c.trail = {*hole};
    puff(*hole, 8, kDustColour);
    say(c, CritterCall::emerge);
    _critters.push_back(std::move(c));
    return 1;
  }
  engine::Vector2 p{0, 0};
  bool blocked = true;
  for (int t = 0; t < 5 && blocked; ++t) {
    p = _entry.spawnPoint(view);
    blocked = blockedAt(kind, p.x, p.y);
  }
  if (blocked) return 0;
  if (kind.motion == CritterMotion::flyBy) {
    // The flock aims at a point in the middle three fifths of the view, so its path crosses what
    // is seen.
    const double ax = view.left + view.width() * (_random.next() * 0.6 + 0.2);
    const double ay = view.top + view.height() * (_random.next() * 0.6 + 0.2);
    const double h = std::atan2(ay - p.y, ax - p.x);
    const int size = std::min(room, 1 + _random.below(3));
    const double s = kind.speed * (_random.next() * 0.3 + 0.85);
    const double b = _random.next() * 14 + 26;
    for (int j = 0; j < size; ++j) {
      const double back = 11.0 * j;
      // Integer division puts the birds in a V: the leader at 0, the second 11 back and 8 to one
      // side, the third 22 back and 8 to the other.
      const double side = ((j + 1) / 2) * (j % 2 == 1 ? 1.0 : -1.0) * 8;
      Critter c;
      c.kind = &kind;
      c.x = p.x - back * std::cos(h) - side * std::sin(h);
      c.y = p.y - back * std::sin(h) + side * std::cos(h);
      c.phase = 1.7 * j + a;
      c.heading = h;
      c.lift = 2.0 * j + b;
      c.flySpeed = s;
      c.leader = j == 0;
      c.facing = std::cos(h) >= 0 ? 1 : -1;
      c.state = CritterState::roam;
      _critters.push_back(std::move(c));
      if (j == 0) say(_critters.back(), CritterCall::wings);
    }
    return size;
  }
  Critter c;
  c.kind = &kind;
  c.x = p.x;
  c.y = p.y;
  c.phase = a;
  c.variant = variant;
  c.visitsLeft = kind.motion == CritterMotion::trot ? 1 + _random.below(2) : 2 + _random.below(3);
  if (!nextHaunt(c, view)) leave(c, view);
  if (kind.glow) {
    // The mask leaves alpha at zero, so the light starts dark until glow sets its strength.
    c.light = std::make_shared<LightEffect>(LightEffect{.position = engine::Vector2(c.x - 8, c.y - 8),
                                                        .radius = 0.9,
                                                        .baseColor = *kind.glow & 0x00FFFFFFU,
                                                        .hue = true});
    if (_sfx != nullptr) _sfx->addLight(c.light);
  }
  _critters.push_back(std::move(c));
  return 1;
}

// Tries ten random cells and accepts those inside the shrunk view that are not blocked. Without
// near the first fit wins; with near, the one whose distance is closest to 48 pixels does, which
// favours short trips: 40 away scores 8, 80 away scores 32 and loses.
std::optional<engine::Vector2> CritterSwarm::haunt(const CritterKind& kind, const engine::Rect& view,
                                                   std::optional<engine::Vector2> avoid, double inset,
                                                   std::optional<engine::Vector2> near) {
  const std::vector<TileCell>& cells = _census.of(kind);
  if (cells.empty()) return std::nullopt;
  const engine::Rect shrunk = widened(view, -inset * 16);
  std::optional<engine::Vector2> best;
  double bestScore = 0;
  for (int t = 0; t < 10; ++t) {
    const TileCell& cell = cells[static_cast<std::size_t>(_random.below(static_cast<int>(cells.size())))];
    const double px = (static_cast<double>(cell.x) + 0.5) * 16;
    const double py = (static_cast<double>(cell.y) + 0.5) * 16;
    if (!inside(shrunk, px, py) || blockedAt(kind, px, py)) continue;
    if (avoid && lengthOf(px - (avoid->x + 8), py - (avoid->y + 8)) < 56) continue;
    if (!near) return engine::Vector2(px, py);
    const double score = std::fabs(lengthOf(px - near->x, py - near->y) - 48);
    if (!best || score < bestScore) {
      best = engine::Vector2(px, py);
      bestScore = score;
    }
  }
  return best;
}

bool CritterSwarm::nextHaunt(Critter& c, const engine::Rect& view) {
  auto target = haunt(*c.kind, view, std::nullopt, 0.5, engine::Vector2(c.x, c.y));
  // Ten draws may all miss, so there is a second round that takes the first fit. If that fails
  // too, the critter is left unchanged and the caller must send it off.
  if (!target) target = haunt(*c.kind, view, std::nullopt, 0.5, std::nullopt);
  if (!target) return false;
  c.targetX = target->x;
  c.targetY = target->y;
  c.state = CritterState::roam;
  return true;
}

void CritterSwarm::arrive(Critter& c, double min, double max) {
  --c.visitsLeft;
  c.state = CritterState::rest;
  c.timer = min + _random.next() * (max - min);
}

void CritterSwarm::afterRest(Critter& c, const engine::Rect& view) {
  // Either outcome changes the rest state, so the movers do not come back here on the next step.
  if (c.visitsLeft > 0 && nextHaunt(c, view)) return;
  leave(c, view);
}

void CritterSwarm::leave(Critter& c, const engine::Rect& view, std::optional<engine::Vector2> from) {
  if (c.kind->motion == CritterMotion::burrow) {
    dig(c);
    return;
  }
  // The direction is away from the given point in a fright, onward along the heading for a roaming
  // critter, and otherwise away from the view's centre.
  const engine::Vector2 o = from.value_or(centreOf(view));
  double dx = c.x - o.x;
  double dy = c.y - o.y;
  if (!from && c.state == CritterState::roam) {
    dx = std::cos(c.heading);
    dy = std::sin(c.heading);
  }
  double len = lengthOf(dx, dy);
  if (len < 0.01) {
    dx = 1;
    dy = 0;
    len = 1;
  }
  const double reach = std::max(view.width(), view.height()) + 128;
  c.state = CritterState::leave;
  c.targetX = c.x + dx / len * reach;
  c.targetY = c.y + dy / len * reach;
  // A spent timer lets hoppers and scurriers act on the new target at once instead of finishing a
  // pause.
  c.timer = 0;
}

void CritterSwarm::dig(Critter& c) {
  // Digging twice would reset the depth and move the hole, so a second call does nothing.
  if (c.state == CritterState::dig) return;
  c.state = CritterState::dig;
  c.depth = 0;
  c.hole = engine::Vector2(c.x, c.y);
  puff(c.hole, 8, kDustColour);
  say(c, CritterCall::burrow);
}

bool CritterSwarm::blockedTile(double x, double y) const {
  // Floor, not a plain cast, so that -1 falls in tile -1 and not in tile 0.
  const auto tx = static_cast<std::int64_t>(std::floor(x / 16));
  const auto ty = static_cast<std::int64_t>(std::floor(y / 16));
  if (_blocked && _blocked(tx, ty)) return true;
  return _wet && _wet(tx, ty);
}

bool CritterSwarm::blockedAt(const CritterKind& kind, double x, double y) const {
  if (kind.flies()) return false;
  // Tests the feet at the middle and both sides: a frame 14 wide reaches 6 either way, 8 wide
  // reaches 3, and a kind without a frame 2.
  const double w = kind.frameWidth == 0 ? 2 : std::min(kind.frameWidth / 2.0 - 1, 7.0);
  return blockedTile(x, y) || blockedTile(x - w, y) || blockedTile(x + w, y);
}

void CritterSwarm::bump(Critter& c) {
  // The eighth blocked step in a row starts the fade, so a critter that is walled in does not stay
  // stuck; a free step sets the count back.
  if (++c.bumps > 7) c.fading = true;
}

// Takes one step toward the target and returns true only when it was already within 2 pixels. A
// blocked step is not taken: a roaming critter looks for another haunt, a leaving one turns, and
// moved stays 0 so that stride shows it standing.
bool CritterSwarm::walk(Critter& c, const engine::Rect& view, double dt, double speed) {
  c.moved = 0;
  const double dx = c.targetX - c.x;
  const double dy = c.targetY - c.y;
  const double d = lengthOf(dx, dy);
  if (d < 2) return true;
  const double step = std::min(speed * dt, d);
  c.heading = std::atan2(dy, dx);
  const double px = c.x + dx / d * step;
  const double py = c.y + dy / d * step;
  if (std::fabs(dx) > 0.5) c.facing = dx > 0 ? 1 : -1;
  if (!blockedAt(*c.kind, px, py)) {
    c.x = px;
    c.y = py;
    c.bumps = 0;
    c.moved = step;
    return false;
  }
  bump(c);
  if (c.state == CritterState::leave) {
    const int b = c.bumps;
    // Each bump swings the way out to the other side and wider: 0.9 radians, then -1.2, then 1.5,
    // measured from the current heading.
    const double angle = c.heading + (b % 2 == 1 ? 1.0 : -1.0) * (0.3 * b + 0.6);
    c.targetX = c.x + std::cos(angle) * d;
    c.targetY = c.y + std::sin(angle) * d;
  } else if (!nextHaunt(c, view)) {
    leave(c, view);
  }
  return false;
}

// Steps the animation by distance walked, so the feet keep pace even in flight: a cat at 24 pixels
// a second and 8 frames a second changes frame after 3 pixels. Returns true when a cycle of cells
// wraps round, which trot uses to time its footsteps.
bool CritterSwarm::stride(Critter& c, int cells) {
  if (c.moved <= 0) {
    c.frame = 0;
    return false;
  }
  cells = std::max(cells, 1);
  const auto before = static_cast<long long>(std::floor(c.animPhase)) / cells;
  c.animPhase += c.moved / (c.kind->speed / c.kind->fps);
  const auto whole = static_cast<long long>(std::floor(c.animPhase));
  c.frame = static_cast<int>(whole % cells);
  return whole / cells > before;
}

void CritterSwarm::shy(Critter& c, const engine::Rect& view, engine::Vector2 player) {
  if (c.kind->flies() || c.state == CritterState::leave || c.state == CritterState::dig ||
      (c.kind->motion == CritterMotion::burrow && c.state == CritterState::emerge)) {
    return;
  }
  const engine::Vector2 centre(player.x + 8, player.y + 8);
  if (lengthOf(c.x - centre.x, c.y - centre.y) > 40) return;
  leave(c, view, centre);
  c.fleeing = true;
  // A hopper in the air finishes its leap; one on the ground is made ready to jump now.
  if (c.kind->motion == CritterMotion::hop && c.hopPhase != 2) {
    c.hopPhase = 0;
    c.timer = 0;
  }
}

bool CritterSwarm::say(const Critter& c, CritterCall call) {
  if (_voice == nullptr) return false;
  // The random number is drawn only when a voice is set, so a swarm without one follows another
  // sequence from the same seed.
  return _voice->call(c.kind->name, critterCallName(call), c.x, c.y, _random.next());
}

void CritterSwarm::chatter(Critter& c, double dt) {
  if (_voice == nullptr) return;
  double lo = 0;
  double hi = 0;
  if (c.kind->name == "frog") {
    lo = 3;
    hi = 8;
  } else if (c.kind->name == "bird") {
    lo = 1.5;
    hi = 4;
  } else {
    return;
  }
  c.chatterTimer -= dt;
  if (c.chatterTimer > 0) return;
  // The timer restarts before the check, so a frog caught in mid-hop loses this turn instead of
  // calling late.
  c.chatterTimer = lo + _random.next() * (hi - lo);
  const bool allowed = c.kind->name == "frog" ? c.hopPhase == 0 && !c.fleeing : c.leader;
  if (allowed) say(c, CritterCall::voice);
}

void CritterSwarm::glow(Critter& c, double darkness) {
  if (c.light == nullptr || !c.kind->glow) return;
  c.light->position = engine::Vector2(c.x - 8, c.y - 8);
  // In full darkness the pulse gives an alpha from 0.21 to 0.3, and at zero darkness none. It is
  // written into the light object handed to sfx, so the light need not be added again.
  const double a = std::clamp(darkness * 0.3 * (0.15 * std::sin(3 * c.age + c.phase) + 0.85), 0.0, 1.0);
  c.light->baseColor = (*c.kind->glow & 0x00FFFFFFU) | (static_cast<std::uint32_t>(std::lround(a * 255)) << 24);
}

void CritterSwarm::puff(engine::Vector2 at, int count, std::uint32_t argb) {
  for (int i = 0; i < count && _dust.size() < kDustCapacity; ++i) {
    DustGrain d;
    d.argb = argb;
    d.life = _random.next() * 0.35 + 0.35;
    d.x = at.x + (_random.next() - 0.5) * 4;
    d.y = at.y + (_random.next() - 0.5) * 2;
    d.vx = (_random.next() - 0.5) * 36;
    d.vy = -18 - _random.next() * 26;
    _dust.push_back(d);
  }
}

void CritterSwarm::move(Critter& c, const engine::Rect& view, double dt) {
  const CritterKind& k = *c.kind;
  switch (k.motion) {
    case CritterMotion::burrow: {
      if (c.state == CritterState::dig) {
        c.depth += k.speed * dt;
        return;
      }
      // One timer serves two states: 0.3 s to emerge, then the roaming life drawn from the
      // density. When that runs out the snake digs.
      c.timer -= dt;
      if (c.timer <= 0) {
        if (c.state == CritterState::emerge) {
          c.state = CritterState::roam;
          c.timer = k.density.minLife + _random.next() * (k.density.maxLife - k.density.minLife);
        } else {
          dig(c);
          return;
        }
      }
      double turn = 4.5 * std::sin(2.6 * c.age + c.phase) + 1.5 * std::sin(7.1 * c.age + 2 * c.phase);
      // More than 35.2 pixels from the hole the snake is steered home. The difference is folded
      // into half a turn either way, so from 350 to 10 degrees it turns by 20 and not by -340.
      if (lengthOf(c.x - c.hole.x, c.y - c.hole.y) > 35.2) {
        double delta = std::atan2(c.hole.y - c.y, c.hole.x - c.x) - c.heading;
        delta = std::remainder(delta, 2 * kCritterSwarmPi);
        if (delta <= -kCritterSwarmPi) delta += 2 * kCritterSwarmPi;
        turn += 6 * delta;
      }
      c.heading += turn * dt;
      const double speed = c.state == CritterState::emerge ? k.speed * 0.6 : k.speed;
      const double px = c.x + std::cos(c.heading) * speed * dt;
      const double py = c.y + std::sin(c.heading) * speed * dt;
      if (blockedAt(k, px, py)) {
        c.heading += 3 * kCritterSwarmPi / 4;
      } else {
        c.x = px;
        c.y = py;
      }
      c.facing = std::cos(c.heading) >= 0 ? 1 : -1;
      // The newest point goes in front because the body is drawn from the head back. The trail is
      // cut once it passes 18 pixels, a little more than the 16 drawn, or it would go on growing
      // as long as the snake lives.
      c.trail.insert(c.trail.begin(), engine::Vector2(c.x, c.y));
      double s = 0;
      for (std::size_t i = 1; i < c.trail.size(); ++i) {
        s += lengthOf(c.trail[i].x - c.trail[i - 1].x, c.trail[i].y - c.trail[i - 1].y);
        if (s > 18) {
          c.trail.resize(std::min(i + 1, c.trail.size() - 1));
          break;
        }
      }
      if (c.state == CritterState::emerge && _random.next() < 0.4) puff(c.hole, 1, kDustColour);
      return;
    }
    case CritterMotion::hop: {
      c.timer -= dt;
      // A hop runs in three phases: 0 sits until the timer ends, 1 crouches for 0.1 s and plans
      // the leap, 2 is in the air for 0.32 s.
      if (c.hopPhase == 0) {
        c.frame = 0;
        c.lift = 0;
        if (c.timer > 0) return;
        if (c.state == CritterState::rest) {
          afterRest(c, view);
        }
        c.hopPhase = 1;
        c.timer = 0.1;
        return;
      }
      if (c.hopPhase == 1) {
        c.frame = 1;
        if (c.timer > 0) return;
        const double dx = c.targetX - c.x;
        const double dy = c.targetY - c.y;
        const double dist = lengthOf(dx, dy);
        const double len = std::min(dist, _random.next() * 10 + 12);
        const double ux = dist < 0.01 ? 0 : dx / dist;
        const double uy = dist < 0.01 ? 0 : dy / dist;
        if (std::fabs(dx) > 0.5) c.facing = dx > 0 ? 1 : -1;
        // The path is tested at points no more than 3 pixels apart, so a blocked tile between
        // take-off and landing is noticed: 20 pixels gives 7 tests.
        const int n = std::max(static_cast<int>(std::ceil(len / 3)), 1);
        bool blocked = false;
        for (int i = 1; i <= n && !blocked; ++i) {
          const double f = static_cast<double>(i) / n;
          blocked = blockedAt(k, c.x + ux * len * f, c.y + uy * len * f);
        }
        if (blocked) {
          bump(c);
          if (c.state != CritterState::leave && !nextHaunt(c, view)) leave(c, view);
          c.hopPhase = 0;
          c.timer = 0.2;
          return;
        }
        c.bumps = 0;
        c.hopPhase = 2;
        c.timer = 0.32;
        c.hopFromX = c.x;
        c.hopFromY = c.y;
        c.hopToX = c.x + ux * len;
        c.hopToY = c.y + uy * len;
        return;
      }
      c.frame = 2;
      const double u = std::clamp(1 - c.timer / 0.32, 0.0, 1.0);
      c.x = c.hopFromX + (c.hopToX - c.hopFromX) * u;
      c.y = c.hopFromY + (c.hopToY - c.hopFromY) * u;
      // The lift follows half a sine wave, zero at both ends and 5 pixels at the middle.
      c.lift = 5 * std::sin(kCritterSwarmPi * u);
      if (u < 1) return;
      c.lift = 0;
      c.hopPhase = 0;
      say(c, CritterCall::hop);
      if (c.state == CritterState::roam && lengthOf(c.targetX - c.x, c.targetY - c.y) <= 4) {
        arrive(c, 0.8, 2.4);
      } else {
        // A leaving hopper sits for 0.15 to 0.35 s between leaps, a roaming one for 0.3 to 1.2 s.
        c.timer = c.state == CritterState::leave ? _random.next() * 0.2 + 0.15 : _random.next() * 0.9 + 0.3;
      }
      return;
    }
    case CritterMotion::flyBy: {
      c.x += std::cos(c.heading) * c.flySpeed * dt;
      c.y += std::sin(c.heading) * c.flySpeed * dt;
      c.animPhase += dt;
      static constexpr std::array<int, 4> kCycle{0, 1, 2, 1};
      // While the slow sine is above 0.55 the wings are held still for a glide; otherwise the
      // four-step cycle runs.
      c.frame = std::sin(0.9 * c.animPhase + c.phase) > 0.55
                    ? 1
                    : kCycle[static_cast<std::size_t>(static_cast<long long>(std::floor(c.animPhase * k.fps)) % 4)];
      return;
    }
    case CritterMotion::trot: {
      if (c.state == CritterState::rest) {
        c.frame = 4;
        c.timer -= dt;
        if (c.timer <= 0) afterRest(c, view);
        return;
      }
      const bool arrived = walk(c, view, dt, c.fleeing ? k.speed * 2.2 : k.speed);
      if (stride(c, 4)) say(c, CritterCall::steps);
      if (arrived && c.state == CritterState::roam) {
        arrive(c, 1.5, 3.5);
        c.frame = 4;
        if (!say(c, CritterCall::voice)) say(c, CritterCall::settle);
      }
      return;
    }
    case CritterMotion::scurry: {
      if (c.state == CritterState::rest) {
        c.timer -= dt;
        if (c.timer <= 0) afterRest(c, view);
        return;
      }
      c.timer -= dt;
      if (c.timer <= 0) {
        const bool was = c.moving;
        // Bursts of 0.2 to 0.6 s alternate with stops of 0.4 to 1.4 s; one that is leaving does
        // not stop.
        c.moving = c.state == CritterState::leave ? true : !c.moving;
        c.timer = c.moving ? _random.next() * 0.4 + 0.2 : _random.next() + 0.4;
        if (c.moving && !was) say(c, CritterCall::steps);
      }
      if (!c.moving) return;
      const bool arrived = walk(c, view, dt, c.fleeing ? k.speed * 1.4 : k.speed);
      stride(c, k.frames);
      if (arrived && c.state == CritterState::roam) arrive(c, 0.6, 1.6);
      return;
    }
    case CritterMotion::waft: {
      c.animPhase += dt;
      static constexpr std::array<int, 4> kCycle{0, 1, 2, 1};
      if (c.state == CritterState::rest) {
        c.frame = kCycle[static_cast<std::size_t>(static_cast<long long>(std::floor(k.fps * c.animPhase * 0.5)) % 4)];
        c.lift = 1.5 * std::sin(2 * c.animPhase + c.phase) + 4;
        c.timer -= dt;
        if (c.timer <= 0) afterRest(c, view);
        return;
      }
      c.frame = kCycle[static_cast<std::size_t>(static_cast<long long>(std::floor(k.fps * c.animPhase)) % 4)];
      c.lift = 3 * std::sin(3 * c.animPhase + c.phase) + 7;
      const double dx = c.targetX - c.x;
      const double dy = c.targetY - c.y;
      if (c.state == CritterState::roam && lengthOf(dx, dy) <= 3) {
        arrive(c, 1, 3);
        return;
      }
      // The sway is at most 0.9 radians, less than a quarter turn, so the flight still works its
      // way toward the target. The speed below swings between 0.2 and 1.2 of the kind's own, 4 to
      // 24 for the butterfly.
      c.heading = std::atan2(dy, dx) + 0.9 * std::sin(5 * c.animPhase + c.phase);
      const double speed = k.speed * (0.5 * std::sin(4.3 * c.animPhase + c.phase) + 0.7);
      c.x += std::cos(c.heading) * speed * dt;
      c.y += std::sin(c.heading) * speed * dt;
      c.facing = dx >= 0 ? 1 : -1;
      return;
    }
  }
}

// Places a dot after each 1.5 pixels of trail, from the head back. While digging the body
// shortens, and the depth is added to the distances so that the stripes slide into the hole: at
// depth 6, 10 pixels remain, with distances from 6 to 15.
std::vector<std::pair<engine::Vector2, double>> CritterSwarm::snakePoints(const Critter& c) {
  std::vector<std::pair<engine::Vector2, double>> dots;
  if (c.trail.empty()) return dots;
  const bool digging = c.state == CritterState::dig;
  const double body = digging ? 16 - c.depth : 16;
  if (body <= 0) return dots;
  double s = 0;
  double b = 0;
  for (std::size_t i = 0; i < c.trail.size(); ++i) {
    if (i > 0) s += lengthOf(c.trail[i].x - c.trail[i - 1].x, c.trail[i].y - c.trail[i - 1].y);
    const engine::Vector2 p(std::floor(c.trail[i].x) - 1, std::floor(c.trail[i].y) - 1);
    while (b <= s && b <= body) {
      dots.emplace_back(p, b + (digging ? c.depth : 0));
      b += 1.5;
    }
    if (s > body) break;
  }
  return dots;
}

void CritterSwarm::drawSprite(engine::Canvas& canvas, const Critter& c, bool rotate) const {
  const CritterKind& k = *c.kind;
  const auto it = _images.find(k.sprite);
  if (it == _images.end() || it->second == nullptr) return;
  const double w = k.frameWidth;
  const double h = k.frameHeight;
  const engine::Rect src = engine::Rect::fromLTWH(c.frame * w, c.variant * h, w, h);
  engine::Paint p;
  p.isAntiAlias = false;
  p.filterQuality = engine::FilterQuality::none;
  p.color = engine::Color::white().withAlpha(std::clamp(c.alpha, 0.0, 1.0));
  canvas.save();
  if (rotate) {
    canvas.translate(std::floor(c.x), std::floor(c.y));
    canvas.rotate(std::round(c.heading / (kCritterSwarmPi / 4)) * (kCritterSwarmPi / 4));
    canvas.drawImageRect(*it->second, src, engine::Rect::fromLTWH(-w / 2, -h / 2, w, h), p);
  } else {
    // The feet stand at the critter's point and lift raises the sprite alone, so the ground shadow
    // stays below.
    canvas.translate(std::floor(c.x), std::floor(c.y - c.lift));
    if (c.facing < 0) canvas.scale(-1, 1);
    canvas.drawImageRect(*it->second, src, engine::Rect::fromLTWH(-std::floor(w / 2), -h, w, h), p);
  }
  canvas.restore();
}

void CritterSwarm::drawSnake(engine::Canvas& canvas, const Critter& c) const {
  const bool digging = c.state == CritterState::dig;
  // The hole is full until age 0.3, half gone at 0.9 and closed at 1.5; a digging snake shows its
  // new hole in full.
  const double v = digging ? 1.0 : std::clamp(1 - (c.age - 0.3) / 1.2, 0.0, 1.0);
  if (v > 0) {
    canvas.drawRect(engine::Rect::fromLTWH(std::floor(c.hole.x) - 2, std::floor(c.hole.y), 5, 2), solid(0x88281C0E, v));
  }
  const auto dots = snakePoints(c);
  if (dots.empty()) return;
  const engine::Paint shadow = solid(0xFF3A2814);
  for (const auto& [p, arc] : dots) canvas.drawRect(engine::Rect::fromLTWH(p.x, p.y + 1, 2, 2), shadow);
  const engine::Paint dark = solid(0xFF8A6630);
  const engine::Paint light = solid(0xFFC9A25A);
  for (const auto& [p, arc] : dots) {
    const bool odd = static_cast<long long>(std::floor(arc / 3)) % 2 != 0;
    canvas.drawRect(engine::Rect::fromLTWH(p.x, p.y, 2, 2), odd ? dark : light);
  }
  if (digging) return;
  const double hx = dots.front().first.x;
  const double hy = dots.front().first.y;
  canvas.drawRect(engine::Rect::fromLTWH(hx - 0.5, hy - 0.5, 3, 3), solid(0xFFA88440));
  const double eyeX = std::cos(c.heading) >= 0 ? hx + 1 : hx;
  canvas.drawRect(engine::Rect::fromLTWH(eyeX, hy, 1, 1), solid(0xFF101010));
  if (std::sin(9 * c.age + c.phase) > 0.7) {
    canvas.drawRect(engine::Rect::fromLTWH(std::floor(hx + 1 + 3 * std::cos(c.heading)),
                                           std::floor(hy + 1 + 3 * std::sin(c.heading)), 1, 1),
                    solid(0xFFD03030));
  }
}

void CritterSwarm::renderGround(engine::Canvas& canvas, const engine::Rect& view) const {
  // The margin keeps a critter whose point has just left the view but whose sprite still reaches
  // in.
  const engine::Rect shown = widened(view, 16);
  for (const Critter& c : _critters) {
    if (!inside(shown, c.x, c.y)) continue;
    switch (c.kind->motion) {
      case CritterMotion::flyBy:
        groundShadow(canvas, c.x, c.y, 5, 0.16 * c.alpha);
        break;
      case CritterMotion::waft:
        break;
      case CritterMotion::scurry:
        drawSprite(canvas, c, true);
        break;
      case CritterMotion::hop:
        if (c.lift > 0.5) groundShadow(canvas, c.x, c.y, 3, 0.25 * c.alpha);
        drawSprite(canvas, c, false);
        break;
      case CritterMotion::burrow:
        drawSnake(canvas, c);
        break;
      case CritterMotion::trot:
        drawSprite(canvas, c, false);
        break;
    }
  }
  for (const DustGrain& d : _dust) {
    const double b = d.brightness();
    if (b <= 0.02) continue;
    engine::Paint p;
    p.isAntiAlias = false;
    p.color = engine::Color::fromArgb32(d.argb).withAlpha(std::round(std::clamp(0.9 * b, 0.0, 1.0) * 255) / 255);
    canvas.drawRect(engine::Rect::fromLTWH(std::floor(d.x), std::floor(d.y), 1, 1), p);
  }
}

void CritterSwarm::renderSky(engine::Canvas& canvas, const engine::Rect& view) const {
  const engine::Rect shown = widened(view, 16);
  for (const Critter& c : _critters) {
    if (!c.kind->flies() || !inside(shown, c.x, c.y)) continue;
    drawSprite(canvas, c, false);
  }
}

AmbientCrittersLayer::AmbientCrittersLayer(Sources sources, std::shared_ptr<Sfx> sfx, std::uint64_t seed)
    : engine::Component(kPriority),
      _sources(std::move(sources)),
      _swarm(seed, std::move(sfx)),
      _voice([this](std::string_view key, double x, double y, double volume) {
        if (!_floorId || !_sources.sound) return;
        // Pixels become tile coordinates with a tile's centre as the whole number: 24 becomes 1.
        _sources.sound(key, *_floorId, x / 16 - 0.5, y / 16 - 0.5, volume);
      }) {
  _swarm.setVoice(&_voice);
  _swarm.setTests(
      [this](std::int64_t x, std::int64_t y) { return at(_sources.obstacles ? _sources.obstacles() : nullptr, x, y) != 0; },
      [this](std::int64_t x, std::int64_t y) { return at(_sources.water ? _sources.water() : nullptr, x, y) != 0; });
}

AmbientCrittersLayer::~AmbientCrittersLayer() {
  // The voice goes before the swarm, which would clear it as it empties.
  _swarm.setVoice(nullptr);
}

const std::shared_ptr<AmbientCrittersSkyLayer>& AmbientCrittersLayer::sky() {
  if (_sky == nullptr) _sky = std::make_shared<AmbientCrittersSkyLayer>(*this);
  return _sky;
}

std::int32_t AmbientCrittersLayer::at(const sim::TileMatrix* grid, std::int64_t x, std::int64_t y) {
  // Outside the grid reads as 0, which the tests and the census take as nothing there.
  if (grid == nullptr || y < 0 || x < 0 || y >= static_cast<std::int64_t>(grid->size())) return 0;
  const auto& row = (*grid)[static_cast<std::size_t>(y)];
  return x < static_cast<std::int64_t>(row.size()) ? row[static_cast<std::size_t>(x)] : 0;
}

void AmbientCrittersLayer::setFloor(bool enabled, std::int64_t floorId, bool daylit, bool dark) {
  _floorEnabled = enabled;
  _floorId = floorId;
  _daylit = daylit;
  _dark = dark;
  // Clears the nodes, so setNodes has to follow setFloor and not come before it.
  _nodes.clear();
  _swarm.release();
  _swarm.setCensus(CritterCensus{});
  _window.reset();
}

void AmbientCrittersLayer::setNodes(std::vector<CritterNode> nodes) {
  _nodes = std::move(nodes);
  _window.reset();
}

bool AmbientCrittersLayer::isActive() const {
  return _floorEnabled && _sources.enabled && _sources.enabled();
}

double AmbientCrittersLayer::darkness() const {
  if (_daylit) return _sources.nightFactor ? std::clamp(_sources.nightFactor(), 0.0, 1.0) : 0.0;
  return _dark ? 1.0 : 0.0;
}

void AmbientCrittersLayer::loadImages() {
  if (!_sources.image) return;
  const auto& kinds = CritterKind::all();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const CritterKind& k = kinds[i];
    // -1 marks a sheet that is settled, loaded or given up; other values count the updates spent
    // waiting.
    if (k.sprite.empty() || _imageWaits[i] < 0) continue;
    const std::string path(k.sprite);
    if (auto image = _sources.image(path)) {
      _swarm.setImage(k.sprite, std::move(image));
      _imageWaits[i] = -1;
    } else if (++_imageWaits[i] >= kImageWaitFrames) {
      // A sheet that cannot be had leaves its kind undrawn; the rest go on.
      _imageWaits[i] = -1;
      if (_sources.missing) _sources.missing(path);
    }
  }
}

// Retakes the census only when the window of tiles changes, since a census scans the cells in it.
// The window reaches 3 tiles beyond the view: a left edge at 100 pixels lies in tile 6, so the
// window starts at 3.
void AmbientCrittersLayer::sync(const engine::Rect& view) {
  const std::array<std::int64_t, 4> window{static_cast<std::int64_t>(std::floor(view.left / 16)) - 3,
                                           static_cast<std::int64_t>(std::floor(view.top / 16)) - 3,
                                           static_cast<std::int64_t>(std::ceil(view.right / 16)) + 3,
                                           static_cast<std::int64_t>(std::ceil(view.bottom / 16)) + 3};
  if (_window == window) return;
  _window = window;
  ++_censusTakes;
  _swarm.setCensus(CritterCensus::take(_floorId.value_or(0), _sources.ground ? _sources.ground() : nullptr,
                                       _sources.items ? _sources.items() : nullptr, window[2], window[3], window[0],
                                       window[1], _nodes, _daylit, _dark,
                                       _sources.water ? _sources.water() : nullptr));
}

void AmbientCrittersLayer::update(double dt) {
  if (!isActive()) {
    // Switching off empties the swarm once, lights included; later updates find nothing to
    // release.
    if (!_swarm.critters().empty() || _swarm.liveDust() > 0) _swarm.release();
    return;
  }
  if (!_sources.visibleWorldRect) return;
  const engine::Rect view = _sources.visibleWorldRect();
  // Sizes that are not finite or far too large are refused, as they would break the cast to tile
  // numbers or make the census scan huge.
  if (view.isEmpty() || !std::isfinite(view.left) || !std::isfinite(view.top) || !std::isfinite(view.width()) ||
      !std::isfinite(view.height()) || view.width() > 1e6 || view.height() > 1e6) {
    return;
  }
  loadImages();
  // The census must come before the swarm's update, which asks it what may live here.
  sync(view);
  _swarm.update(_sources.detail ? _sources.detail() : 3, _sources.player ? _sources.player() : engine::Vector2(0, 0),
                view, dt, darkness());
}

void AmbientCrittersLayer::render(engine::Canvas& canvas) {
  if (!isActive() || !_sources.visibleWorldRect) return;
  _swarm.renderGround(canvas, _sources.visibleWorldRect());
}

void AmbientCrittersLayer::onRemove() {
  _swarm.release();
}

void AmbientCrittersSkyLayer::render(engine::Canvas& canvas) {
  if (!_owner.isActive() || !_owner.sources().visibleWorldRect) return;
  _owner.swarm().renderSky(canvas, _owner.sources().visibleWorldRect());
}

}  // namespace quill::client
