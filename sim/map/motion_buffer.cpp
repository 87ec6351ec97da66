/*
 * Turns authoritative steps into a smooth pose. push makes each sample the current step, queues
 * it, drops it or restarts from it; advance spends frame time on the current step, then on the
 * queue, and lets the pose coast once that runs dry. _x and _y hold the logical position on the
 * step's line, while publish adds the coast and the correction offset to form the pose callers
 * see. An offset is measured against the new logical position, so that position is set before
 * absorbCorrection runs.
 */
#include "sim/map/motion_buffer.h"

#include <algorithm>

namespace quill::sim {
namespace {

int sign(double v) {
  return v > 0 ? 1 : (v < 0 ? -1 : 0);
}
bool samePoint(double ax, double ay, double bx, double by) {
  return std::abs(ax - bx) < 0.001 && std::abs(ay - by) < 0.001;
}
// The limit of 1.01 tiles accepts up to 16.16 pixels per axis, so small rounding errors don't
// break a chain of steps.
bool adjacent(double ax, double ay, double bx, double by) {
  const double dx = std::abs(bx - ax) / 16.0;
  const double dy = std::abs(by - ay) / 16.0;
  return dx <= 1.01 && dy <= 1.01 && !(dx == 0 && dy == 0);
}
bool sameHeading(const AuthoritativeMotionSample& a, const AuthoritativeMotionSample& b) {
  return sign(a.toX - a.fromX) == sign(b.toX - b.fromX) && sign(a.toY - a.fromY) == sign(b.toY - b.fromY);
}
double stepLength(const AuthoritativeMotionSample& s) {
  return std::hypot(s.toX - s.fromX, s.toY - s.fromY);
}

}  // namespace

// Duration depends on heading and speed, not on the distance covered: at 64 pixels per second a
// straight step takes 0.25 s and a diagonal one about 0.47 s. A speed of 0 or less counts as 1,
// which keeps the division valid.
double AuthoritativeMotionBuffer::stepDuration(const AuthoritativeMotionSample& s) {
  const double speed = s.speed > 0 ? s.speed : 1.0;
  const bool diagonal = sign(s.toX - s.fromX) != 0 && sign(s.toY - s.fromY) != 0;
  return diagonal ? std::sqrt(2.0) * 16.0 / (speed * 0.75) : 16.0 / speed;
}

void AuthoritativeMotionBuffer::setStep(const AuthoritativeMotionSample& s, double t) {
  t = std::clamp(t, 0.0, 1.0);
  _hasPose = true;
  _floorId = s.floorId;
  _x = s.fromX + (s.toX - s.fromX) * t;
  _y = s.fromY + (s.toY - s.fromY) * t;
  _moving = t < 1;
  _targetX = s.toX;
  _targetY = s.toY;
  // Measured from the present position, so both directions become 0 when t reaches 1.
  _dirX = sign(s.toX - _x);
  _dirY = sign(s.toY - _y);
}

void AuthoritativeMotionBuffer::setRest(std::int64_t floorId, double x, double y, bool arrived) {
  _hasPose = true;
  _floorId = floorId;
  _x = x;
  _y = y;
  _moving = false;
  _dirX = 0;
  _dirY = 0;
  // A finished step keeps its tile as target; a standstill sample leaves none.
  if (arrived) {
    _targetX = x;
    _targetY = y;
  } else {
    _targetX.reset();
    _targetY.reset();
  }
}

void AuthoritativeMotionBuffer::start(const AuthoritativeMotionSample& s) {
  _current = s;
  _queue.clear();
  _coastSample.reset();
  _elapsed = 0;
  _chainLength = 1;
  setStep(s, 0);
  publish();
}

// Keeps the published position at the drawn one after the logical position has changed: drawn 100
// and logical 110 give an offset of -10. A different floor, a distance over snapTiles or a decay
// of 0 leaves no offset, and the pose jumps.
void AuthoritativeMotionBuffer::absorbCorrection(std::int64_t floorId, double drawnX, double drawnY, double snapTiles) {
  _offsetX = 0;
  _offsetY = 0;
  if (_s.correctionDecayPerSecond > 0 && floorId == _floorId &&
      std::hypot(drawnX - _x, drawnY - _y) <= snapTiles * 16.0) {
    _offsetX = drawnX - _x;
    _offsetY = drawnY - _y;
  }
  publish();
}

void AuthoritativeMotionBuffer::publish() {
  double x = _x;
  double y = _y;
  bool moving = _moving;
  int dirX = _dirX;
  int dirY = _dirY;
  if (_coastSample) {
    const auto& c = *_coastSample;
    const double len = stepLength(c);
    const double d = coastDistance();
    if (len > 0) {
      x = c.toX + (c.toX - c.fromX) / len * d;
      y = c.toY + (c.toY - c.fromY) / len * d;
    }
    moving = _coastElapsed < _coastDuration;
    dirX = sign(c.toX - c.fromX);
    dirY = sign(c.toY - c.fromY);
  }
  _published = AuthoritativeMotionPose{
      _floorId, x + _offsetX, y + _offsetY, moving, _targetX, _targetY, dirX, dirY, _coastSample.has_value()};
}

// Speed falls evenly from the step's v to 0 over the coast, covering v * duration / 2 in the end.
// With v = 64, a coast of 0.1 s covers 3.2 pixels; 0.2 s would cover 6.4 and is cut to 4.
double AuthoritativeMotionBuffer::coastDistance() const {
  if (!_coastSample || _coastDuration <= 0) return 0;
  const double duration = stepDuration(*_coastSample);
  const double v = duration > 0 ? stepLength(*_coastSample) / duration : 0;
  const double t = std::min(_coastElapsed, _coastDuration);
  return std::min(4.0, v * (t - t * t / (2 * _coastDuration)));
}

bool AuthoritativeMotionBuffer::tryResume(const AuthoritativeMotionSample& s) {
  if (!_lastCompleted || _lastCompleted->floorId != s.floorId ||
      !samePoint(_lastCompleted->toX, _lastCompleted->toY, s.fromX, s.fromY) || _idleTime > _s.maxIdleGapSeconds) {
    return false;
  }
  // A longer pause raises the expected gap at once, a shorter one lets it shrink slowly: expected
  // 0.2, idle 0.1 and decay 0.95 give 0.19.
  _expectedGap = _idleTime >= _s.minIdleGapSeconds ? std::max(_idleTime, _expectedGap * _s.idleGapDecay)
                                                   : _expectedGap * _s.idleGapDecay;
  // Coast and chain length are read before start, which resets both.
  const double coast = (_coastSample && sameHeading(*_coastSample, s)) ? coastDistance() : 0.0;
  const std::int64_t chain = _chainLength + 1;
  start(s);
  _chainLength = chain;
  if (coast > 0) {
    const double len = stepLength(s);
    // Distance already coasted counts as progress, so the pose doesn't slide back: 3.2 pixels of a
    // 16 pixel step start it at 0.2.
    const double fraction = len > 0 ? std::min(coast / len, 0.9) : 0.0;
    _elapsed = fraction * stepDuration(s);
    setStep(s, fraction);
    publish();
  }
  return true;
}

MotionSampleResult AuthoritativeMotionBuffer::push(const AuthoritativeMotionSample& sample, double drawnX,
                                                   double drawnY) {
  const std::int64_t q = sample.sequence;
  bool gap = false;
  // Samples numbered below 1 skip the order checks and leave _lastSequence alone.
  if (q >= 1 && _lastSequence) {
    if (q == *_lastSequence) return MotionSampleResult::duplicate;
    if (q < *_lastSequence) return MotionSampleResult::stale;
    gap = q > *_lastSequence + 1;
  }
  if (q > 0) _lastSequence = q;
  _last = sample;
  // The floor is taken before any state changes, so absorbCorrection can tell whether the sample
  // switched floors.
  const std::int64_t floorF = _hasPose ? _floorId : sample.floorId;

  // A step without movement is a standstill: it drops the whole plan, and clearing _lastCompleted
  // keeps the next step from resuming the old chain.
  if (samePoint(sample.fromX, sample.fromY, sample.toX, sample.toY)) {
    _current.reset();
    _queue.clear();
    _coastSample.reset();
    _elapsed = 0;
    _chainLength = 0;
    _lastCompleted.reset();
    setRest(sample.floorId, sample.toX, sample.toY, false);
    absorbCorrection(floorF, drawnX, drawnY, _s.snapDistanceTiles);
    return gap ? MotionSampleResult::gap : MotionSampleResult::corrected;
  }

  if (!gap && _current && _current->floorId == sample.floorId) {
    if (samePoint(sample.toX, sample.toY, _current->toX, _current->toY)) return MotionSampleResult::accepted;
    const AuthoritativeMotionSample& last = _queue.empty() ? *_current : _queue.back();
    const bool corrections = _s.correctionDecayPerSecond > 0;
    if (corrections && !_queue.empty() && samePoint(sample.toX, sample.toY, last.toX, last.toY)) {
      return MotionSampleResult::accepted;
    }
    if (samePoint(sample.fromX, sample.fromY, last.toX, last.toY) &&
        adjacent(last.toX, last.toY, sample.toX, sample.toY)) {
      if (_queue.size() < _s.queueCapacity) {
        _queue.push_back(sample);
        ++_chainLength;
        // A step that arrives while another still plays left no pause, so the expected gap
        // shrinks.
        _expectedGap *= _s.idleGapDecay;
        return MotionSampleResult::queued;
      }
      // With the queue full, the rest of the current step is given up and the oldest queued step
      // starts, which brings the queue back to its capacity.
      if (corrections) {
        _queue.push_back(sample);
        ++_chainLength;
        _current = _queue.front();
        _queue.pop_front();
        _elapsed = 0;
        setStep(*_current, 0);
        // With a finite correction speed the offset is worked off gradually however large it is,
        // so no snap distance applies here.
        const double snap = std::isfinite(_s.maxCorrectionTilesPerSecond) ? std::numeric_limits<double>::infinity()
                                                                          : _s.snapDistanceTiles;
        absorbCorrection(floorF, drawnX, drawnY, snap);
        return MotionSampleResult::trimmed;
      }
    }
    start(sample);
    absorbCorrection(floorF, drawnX, drawnY, _s.snapDistanceTiles);
    return MotionSampleResult::corrected;
  }

  // Only an idle buffer may resume; a gap or a step still playing on another floor starts afresh.
  if (gap || _current) {
    start(sample);
  } else if (!tryResume(sample)) {
    start(sample);
  }
  absorbCorrection(floorF, drawnX, drawnY, _s.snapDistanceTiles);
  return gap ? MotionSampleResult::gap : MotionSampleResult::started;
}

void AuthoritativeMotionBuffer::decayOffset(double dt) {
  if (_offsetX == 0 && _offsetY == 0) return;
  double factor = std::exp(-_s.correctionDecayPerSecond * dt);
  const double length = std::hypot(_offsetX, _offsetY);
  if (std::isfinite(_s.maxCorrectionTilesPerSecond)) {
    const double limit = _s.maxCorrectionTilesPerSecond * 16.0 * dt;
    // Caps the correction speed: at 6 tiles per second and dt 0.016 at most 1.536 pixels go per
    // call. One factor for both axes keeps the offset's direction.
    if ((1 - factor) * length > limit) factor = 1 - limit / length;
  }
  _offsetX *= factor;
  _offsetY *= factor;
  if (std::abs(_offsetX) < 0.05 && std::abs(_offsetY) < 0.05) {
    _offsetX = 0;
    _offsetY = 0;
  }
}

void AuthoritativeMotionBuffer::easeRate(double dt) {
  double target = 1.0;
  if (_queue.empty()) {
    if (_s.minStarvedRate < 1 && _current && _expectedGap >= _s.minIdleGapSeconds) {
      const double d = stepDuration(*_current);
      // Stretches the last step over the expected pause: d = 0.25 and a gap of 0.05 give a rate of
      // 0.83, while a gap of 0.2 gives 0.56, raised to a minStarvedRate of 0.7.
      target = std::max(_s.minStarvedRate, d / (_expectedGap + d));
    }
  } else if (_queue.size() > 1 && _s.catchUpPerStep > 0) {
    target = std::min(1 + _s.catchUpPerStep * static_cast<double>(_queue.size() - 1), _s.maxPlaybackRate);
  }
  _playbackRate += (target - _playbackRate) * (1 - std::exp(-8 * dt));
  if (std::abs(_playbackRate - target) < 0.005) _playbackRate = target;
}

void AuthoritativeMotionBuffer::advanceCoast(double dt) {
  if (!_coastSample) return;
  _coastElapsed += dt;
  // The coasted pose is held until a resume is no longer possible. The overshoot then becomes an
  // offset that decays back to the tile.
  if (_coastElapsed >= _coastDuration && _idleTime >= _s.maxIdleGapSeconds) {
    const double drawnX = _published.x;
    const double drawnY = _published.y;
    const AuthoritativeMotionSample c = *_coastSample;
    _coastSample.reset();
    _chainLength = 0;
    setRest(c.floorId, c.toX, c.toY, true);
    _offsetX = drawnX - _x;
    _offsetY = drawnY - _y;
  }
}

AuthoritativeMotionPose AuthoritativeMotionBuffer::advance(double dt) {
  if (!(dt > 0) || !std::isfinite(dt)) return _published;
  if (!_current) {
    _idleTime += dt;
    if (!_coastSample && _offsetX == 0 && _offsetY == 0) return _published;
    decayOffset(dt);
    advanceCoast(dt);
    publish();
    return _published;
  }
  decayOffset(dt);
  easeRate(dt);
  while (true) {
    const double d = stepDuration(*_current);
    // Real time left at the current rate: 0.05 s of step at rate 1.25 needs 0.04 s.
    const double r = (d - _elapsed) / _playbackRate;
    if (dt < r) {
      _elapsed += dt * _playbackRate;
      setStep(*_current, _elapsed / d);
      break;
    }
    const AuthoritativeMotionSample done = *_current;
    _lastCompleted = done;
    _idleTime = 0;
    setRest(done.floorId, done.toX, done.toY, true);
    const double remainder = dt - r;
    // After a long frame, the next step gets at most 1/30 s, so the pose doesn't race through the
    // queue. _idleTime below still takes the uncut remainder.
    dt = std::min(remainder, 1.0 / 30.0);
    if (_queue.empty()) {
      _current.reset();
      _elapsed = 0;
      _idleTime = remainder;
      if (_s.maxCoastSeconds > 0 && _chainLength > 1 && _expectedGap >= _s.minIdleGapSeconds) {
        _coastSample = done;
        _coastElapsed = 0;
        _coastDuration = std::min(_expectedGap * _s.coastGapFactor, _s.maxCoastSeconds);
        advanceCoast(dt);
      }
      break;
    }
    _current = _queue.front();
    _queue.pop_front();
    _elapsed = 0;
    setStep(*_current, 0);
  }
  publish();
  return _published;
}

// Keeps only the smoothing settings; _lastSequence goes too, so numbering may start over.
void AuthoritativeMotionBuffer::clear() {
  *this = AuthoritativeMotionBuffer(_s);
}

}  // namespace quill::sim
