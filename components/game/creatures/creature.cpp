#include "components/game/creatures/creature.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "client/l10n/l10n.h"
#include "components/game/map/view_zoom.h"
#include "sim/monsters/monster_presentation.h"

namespace quill::client {
namespace {

int sign(double v) {
  return v > 0.5 ? 1 : (v < -0.5 ? -1 : 0);
}

// Cuts text to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string cutUtf8(std::string text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

void Creature::showHit(DamageAnimation number) {
  if (_alive) _splashes.add();
  _numbers.add(std::move(number));
}

Creature::Creature(const CreatureSnapshot& s)
    : _netId(s.netId),
      _kind(s.kind),
      _creatureId(s.creatureId),
      _name(s.name),
      _npcId(s.npcId),
      _peerId(s.peerId),
      _gearAuras(s.gearAuras),
      _floorId(s.floorId),
      _hp(s.hp),
      _maxHp(s.maxHp),
      _alive(s.alive),
      _speed(s.speed > 0 ? s.speed : kDefaultSpeed),
      _position(s.x, s.y),
      _from(s.x, s.y),
      _to(s.x, s.y) {
  if (s.stunSeconds > 0) _statuses.applyResolvedStun(s.stunSeconds);
  if (s.statuses) reconcileStatuses(*s.statuses);
  applyStealth(s);
}

void Creature::reconcileStatuses(const AuthorityStatuses& a) {
  // Only the presence of each status is taken: the timers the events set
  // keep counting on the client, so a status does not jitter frame by frame.
  if (a.freeze <= 0 && a.stun <= 0) {
    if (_statuses.isStunned() && !_statuses.isConfused()) _statuses.clearStun();
  } else if (a.freeze > 0 && !_statuses.isFrozen()) {
    _statuses.applyFreeze(a.freeze);
  } else if (a.freeze <= 0 && !_statuses.isStunned()) {
    _statuses.applyResolvedStun(a.stun, a.confused);
  }
  if (a.slow <= 0) {
    _statuses.clearSlow();
  } else if (!_statuses.isSlowed()) {
    _statuses.applySlow(a.slow, a.slowFactor);
  }
  if (a.snare <= 0) {
    _statuses.clearSnare();
  } else if (!_statuses.isSnared()) {
    _statuses.applySnare(a.snare);
  }
  if (a.bleeding <= 0) {
    _statuses.clearBleeding();
  } else if (!_statuses.isBleeding()) {
    _statuses.applyBleeding(a.bleeding);
  }
  if (a.burning <= 0) {
    _statuses.clearBurning();
  } else if (!_statuses.isBurning()) {
    _statuses.applyBurning(a.burning);
  }
}

double Creature::effectiveIncomingStunDuration(double seconds) const {
  const double p =
      std::isfinite(_passiveStunReductionPercent) ? std::clamp(_passiveStunReductionPercent, 0.0, 100.0) : 0.0;
  return p > 0 ? std::max(seconds * (1 - p / 100), 0.1) : seconds;
}

void Creature::applyStun(double seconds) {
  if (_alive && _hp > 0) _statuses.applyStun(effectiveIncomingStunDuration(seconds));
}

void Creature::applyConfusionStun(double seconds) {
  if (_alive && _hp > 0) _statuses.applyConfusionStun(effectiveIncomingStunDuration(seconds));
}

void Creature::applyResolvedStun(double seconds, bool confusion) {
  if (_alive && _hp > 0) _statuses.applyResolvedStun(seconds, confusion);
}

void Creature::applyFreeze(double seconds) {
  if (_alive && _hp > 0) _statuses.applyFreeze(effectiveIncomingStunDuration(seconds));
}

void Creature::applySlow(double seconds, double factor) {
  if (_alive && _hp > 0) _statuses.applySlow(seconds, factor);
}

void Creature::applySnare(double seconds) {
  if (_alive && _hp > 0) _statuses.applySnare(seconds);
}

void Creature::applyBleeding(double seconds) {
  if (_alive && _hp > 0) _statuses.applyBleeding(seconds);
}

void Creature::applyBurning(double seconds) {
  if (_alive && _hp > 0) _statuses.applyBurning(seconds);
}

void Creature::setPaintOpacity(double opacity) {
  _paintOpacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
}

void Creature::applyStealth(const CreatureSnapshot& s) {
  if (_kind != CreatureKind::remotePlayer) return;
  _stalk = s.stalk;
  _nightDash = s.nightDash;
  // A stalker shows as a shape at one twentieth of its body.
  setPaintOpacity(s.stalk ? kStalkOpacity : 1.0);
  setOverhealShield(s.overhealShield);
}

void Creature::applySnapshot(const CreatureSnapshot& s) {
  applyStealth(s);
  _name = s.name;
  // A player taken to another floor mid-air stops its arc there: the
  // landing belongs to the floor it left, and so does a slam waiting on it.
  if (_arc.active() && s.floorId != _floorId) {
    _arc.cancel();
    _afterArc.reset();
  }
  _floorId = s.floorId;
  _hp = s.hp;
  _maxHp = s.maxHp;
  _gearAuras = s.gearAuras;
  if (s.statuses && _alive) reconcileStatuses(*s.statuses);
  if (s.speed > 0) _speed = s.speed;
  if (!s.alive && _alive) beginDeath();
  const engine::Vector2 target(s.x, s.y);
  if (_arc.active()) {
    // Taken when the arc lands: the arc draws the way there meanwhile.
    if (target != _to) _afterArc = target;
    return;
  }
  if (target == _to) {
    if (s.facing && !moving()) setDirection(s.facing->first, s.facing->second);
    return;
  }
  // One tile from where the authority last had it: a step, played back
  // through the buffer so steps that arrive in bursts still walk evenly.
  const double sx = target.x - _to.x;
  const double sy = target.y - _to.y;
  if (std::abs(sx) <= kTileSize + 0.5 && std::abs(sy) <= kTileSize + 0.5 && s.floorId == _floorId) {
    (void)applyAuthoritativeMotionSample(sim::AuthoritativeMotionSample{
        .floorId = s.floorId, .fromX = _to.x, .fromY = _to.y, .toX = target.x, .toY = target.y, .speed = _speed});
    _to = target;
    return;
  }
  const double dx = target.x - _position.x;
  const double dy = target.y - _position.y;
  // Another player glides up to three tiles to where its pose has it; a
  // creature jumps once it is more than two tiles off.
  const bool jump = _kind == CreatureKind::remotePlayer
                        ? std::hypot(dx, dy) > kRemotePlayerSnapPixels
                        : std::abs(dx) > 2 * kTileSize || std::abs(dy) > 2 * kTileSize;
  // A monster sliding on to a place that is not the next tile on from the
  // step it plays waits for that step to end (a jump still jumps).
  if (!jump && _kind == CreatureKind::monster &&
      sim::incomingGridStepAction(moving(), _to.x, _to.y, target.x, target.y) == sim::IncomingGridStepAction::ignore) {
    return;
  }
  _motion.reset();
  _motionMoving = false;
  if (jump) {
    snapTo(target);
    return;
  }
  // Diagonal steps walk at three quarters of the speed, as the world steps them.
  const bool diagonal = std::abs(dx) > 0.5 && std::abs(dy) > 0.5;
  const double distance = std::hypot(dx, dy);
  glideTo(target, distance / (_speed * (diagonal ? 0.75 : 1.0)));
}

sim::MotionSampleResult Creature::applyAuthoritativeMotionSample(const sim::AuthoritativeMotionSample& sample) {
  if (!_motion) _motion.emplace(sim::MotionSmoothing::creatures());
  const sim::MotionSampleResult result = _motion->push(sample, _position.x, _position.y);
  if (result == sim::MotionSampleResult::started || result == sim::MotionSampleResult::corrected ||
      result == sim::MotionSampleResult::gap) {
    const sim::AuthoritativeMotionPose& pose = _motion->pose();
    _position = engine::Vector2(pose.x, pose.y);
    _from = _position;
    _glide = 1;
    _motionMoving = pose.moving;
    if (pose.dirX != 0 || pose.dirY != 0) setDirection(pose.dirX, pose.dirY);
  }
  return result;
}

sim::AuthoritativeMotionPose Creature::advanceAuthoritativeMotion(double dt) {
  if (!_motion) {
    sim::AuthoritativeMotionPose still;
    still.x = _position.x;
    still.y = _position.y;
    return still;
  }
  const sim::AuthoritativeMotionPose pose = _motion->advance(dt);
  _position = engine::Vector2(pose.x, pose.y);
  _motionMoving = pose.moving;
  if (pose.targetX && (pose.dirX != 0 || pose.dirY != 0)) setDirection(pose.dirX, pose.dirY);
  return pose;
}

bool Creature::authoritativeMotionActive() const {
  if (!_motion) return false;
  return _motion->pose().moving || _motion->pose().coasting || _motion->offsetX() != 0 || _motion->offsetY() != 0;
}

void Creature::clearMovementState() {
  _motion.reset();
  _motionMoving = false;
  _from = _to = _position;
  _glide = 1;
  _walkHold = 0;
}

void Creature::glideTo(engine::Vector2 target, double seconds) {
  // What the client predicts plays on its own: the buffer's steps are over.
  _motion.reset();
  _motionMoving = false;
  setDirection(sign(target.x - _position.x), sign(target.y - _position.y));
  _from = _position;
  _to = target;
  _glideSeconds = std::max(0.01, seconds);
  _glide = 0;
}

void Creature::snapTo(engine::Vector2 position) {
  _motion.reset();
  _motionMoving = false;
  _position = _from = _to = position;
  _glide = 1;
}

void Creature::setDirection(int dx, int dy) {
  if (dx != 0) _facingX = dx;
  if (dx != 0 || dy != 0) {
    _dirX = dx;
    _dirY = dy;
  }
}

void Creature::playLeapArc(engine::Vector2 from, engine::Vector2 to) {
  if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y)) return;
  _afterArc.reset();
  snapTo(from);
  if (const int sx = sign(to.x - from.x); sx != 0) setDirection(sx, _dirY);
  _arc.startLeap(from, to);
}

void Creature::playHopArc(engine::Vector2 at, std::function<void()> onLanded) {
  if (!std::isfinite(at.x) || !std::isfinite(at.y)) return;
  _afterArc.reset();
  snapTo(at);
  _arc.startHop(at, std::move(onLanded));
}

void Creature::landArc() {
  const std::optional<engine::Vector2> landed = _arc.position();
  if (landed) snapTo(*landed);
  const std::optional<engine::Vector2> next = std::exchange(_afterArc, std::nullopt);
  if (!next || *next == _position) return;
  // Where the authority had the player while it flew: a glide from the
  // landing when it is near, a jump when it is not.
  const engine::Vector2 d = *next - _position;
  const double apart = std::hypot(d.x, d.y);
  if (apart > kRemotePlayerSnapPixels) snapTo(*next);
  else glideTo(*next, apart / _speed);
}

void Creature::update(double dt) {
  if (dt <= 0) return;
  // The arc alone places the figure while it plays, living or not, and on
  // the frame it lands.
  const bool arcFrame = _arc.active();
  if (arcFrame) {
    _arc.tick(dt, false);
    if (_arc.active()) {
      if (const auto at = _arc.position()) _position = _from = _to = *at;
    } else {
      landArc();
    }
  }
  const bool wasMoving = moving();
  if (arcFrame) {
    // Placed above.
  } else if (_motion) {
    (void)advanceAuthoritativeMotion(dt);
  } else if (_glide < 1) {
    _glide = std::min(1.0, _glide + dt / _glideSeconds);
    _position = _from + (_to - _from) * _glide;
  }
  if (moving() || wasMoving) {
    _walkHold = kWalkHoldSeconds;
  } else {
    _walkHold = std::max(0.0, _walkHold - dt);
  }
  if (moving() || _walkHold > 0) {
    // Faster walkers cycle faster, within a quarter to four times the pace.
    const double factor = walkAnimSpeedFactor(_speed, kDefaultSpeed);
    _walkProgress = std::fmod(_walkProgress + dt / kWalkCycleSeconds * factor, 1.0);
  } else {
    _walkProgress = 0;
  }
  _statuses.tick(dt);
  if (!_alive) _deathSeconds += dt;
  _numbers.update(dt);
  _splashes.update(dt);
  _heroTexts.update(dt);
  if (_speech) {
    _speech->remaining -= dt;
    if (_speech->remaining <= 0) _speech.reset();
  }
  if (_banner) {
    _banner->remaining -= dt;
    if (_banner->remaining <= 0) _banner.reset();
  }
}

int Creature::walkFrame(int frames) const {
  if (frames <= 1 || (!moving() && _walkHold <= 0)) return 0;
  // Frame 0 is the standing pose; the cycle runs through the others.
  const int cycle = frames - 1;
  return 1 + std::clamp(static_cast<int>(std::floor(_walkProgress * cycle)), 0, cycle - 1);
}

void Creature::beginDeath() {
  if (!_alive) return;
  _alive = false;
  _deathSeconds = 0;
  _hp = std::min<std::int64_t>(_hp, 0);
  _glide = 1;
  _speech.reset();
  _statuses.clearAll();
}

void Creature::revive(std::int64_t hp, std::int64_t maxHp) {
  _alive = true;
  _deathSeconds = 0;
  setVitals(hp, maxHp);
}

void Creature::setVitals(std::int64_t hp, std::int64_t maxHp) {
  _hp = hp;
  _maxHp = maxHp;
}

void Creature::showBanner(std::string text) {
  if (text.empty()) return;
  _banner = CreatureBanner{cutUtf8(std::move(text), CreatureBanner::kMaxUtf8Bytes)};
}

bool Creature::tapSpeech(bool drawnCut) {
  if (!_speech || _speech->remaining <= 0) return false;
  if (_speech->expanded || !drawnCut) {
    _speech.reset();
  } else {
    _speech->expanded = true;
  }
  return true;
}

std::string Creature::nameplateText() const {
  if (_kind == CreatureKind::hero || _kind == CreatureKind::remotePlayer) return _name;
  return L10n::render(QString::fromStdString(_name)).toStdString();
}

void Creature::say(std::string text) {
  _speech = SpeechBubble{cutUtf8(std::move(text), SpeechBubble::kMaxUtf8Bytes)};
}

double Creature::opacity() const {
  if (_alive) return _paintOpacity;
  return _paintOpacity * std::max(0.0, 1 - _deathSeconds / kDeathFadeSeconds);
}

std::int64_t Creature::tileX() const {
  return static_cast<std::int64_t>(std::floor((_to.x + 0.5) / kTileSize));
}
std::int64_t Creature::tileY() const {
  return static_cast<std::int64_t>(std::floor((_to.y + 0.5) / kTileSize));
}

double combatHpHudRatio(std::int64_t hp, std::int64_t maxHp) {
  if (maxHp < 1) return 0;
  return std::clamp(static_cast<double>(std::max<std::int64_t>(hp, 0)) / static_cast<double>(maxHp), 0.0, 1.0);
}

std::uint32_t interpolateHpColor(double r) {
  struct Rgb {
    double r, g;
  };
  const auto lerp = [](Rgb a, Rgb b, double t) {
    const auto ch = [t](double x, double y) {
      return static_cast<std::uint32_t>(std::lround(std::clamp(x + (y - x) * t, 0.0, 255.0)));
    };
    return 0xFF000000u | (ch(a.r, b.r) << 16) | (ch(a.g, b.g) << 8);
  };
  constexpr Rgb black{0, 0}, red{244, 67}, yellow{255, 235}, green{50, 255};
  if (r >= 0.5) return lerp(yellow, green, r / 0.5);
  if (r >= 0.3) return lerp(red, yellow, r / 0.4);
  return lerp(black, red, r / 0.2);
}

std::int64_t chebyshevTiles(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
  return std::max(std::abs(ax - bx), std::abs(ay - by));
}

bool npcWithinTalkRange(std::int64_t heroX, std::int64_t heroY, std::int64_t npcX, std::int64_t npcY) {
  return chebyshevTiles(heroX, heroY, npcX, npcY) < 4;
}

}  // namespace quill::client
