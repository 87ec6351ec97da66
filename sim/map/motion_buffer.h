#pragma once
// Smooth playback of authoritative grid steps that arrive in bursts and with
// gaps: one step at a time at the authoritative speed, a short queue with
// catch-up, a coast past the last step, resumption after short pauses, and a
// decaying correction offset in place of visible jumps.
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>

namespace quill::sim {

struct AuthoritativeMotionSample {
  std::int64_t sequence = 0;  // 0 or less: unnumbered
  std::int64_t tick = 0;
  std::int64_t floorId = 0;
  double fromX = 0, fromY = 0, toX = 0, toY = 0;  // pixels
  double speed = 0;                               // pixels per second
  bool moving = true;
};

struct AuthoritativeMotionPose {
  std::int64_t floorId = 0;
  double x = 0, y = 0;
  bool moving = false;
  std::optional<double> targetX, targetY;
  int dirX = 0, dirY = 0;
  bool coasting = false;
};

enum class MotionSampleResult { started, queued, accepted, duplicate, stale, gap, corrected, trimmed };

struct MotionSmoothing {
  std::size_t queueCapacity = 8;
  double catchUpPerStep = 0.25;
  double maxPlaybackRate = 1.8;
  double correctionDecayPerSecond = 12;
  double maxCorrectionTilesPerSecond = 6;
  double snapDistanceTiles = 3;
  double maxCoastSeconds = 0.2;
  double minIdleGapSeconds = 0.02;
  double maxIdleGapSeconds = 0.6;
  double coastGapFactor = 1.5;
  double idleGapDecay = 0.95;
  double minStarvedRate = 0.7;

  [[nodiscard]] static MotionSmoothing creatures() {
    MotionSmoothing s;
    s.queueCapacity = 4;
    s.maxPlaybackRate = 1.6;
    s.maxIdleGapSeconds = 0.25;
    s.idleGapDecay = 0.9;
    s.minStarvedRate = 1.0;
    return s;
  }
};

class AuthoritativeMotionBuffer {
 public:
  explicit AuthoritativeMotionBuffer(MotionSmoothing smoothing = {}) : _s(smoothing) {}

  MotionSampleResult push(const AuthoritativeMotionSample& sample, double drawnX, double drawnY);
  AuthoritativeMotionPose advance(double dtSeconds);
  void clear();

  [[nodiscard]] std::size_t queued() const noexcept { return _queue.size(); }
  [[nodiscard]] const AuthoritativeMotionPose& pose() const noexcept { return _published; }
  [[nodiscard]] double offsetX() const noexcept { return _offsetX; }
  [[nodiscard]] double offsetY() const noexcept { return _offsetY; }

  // Tests look inside through these.
  // Read only: tests look at the eased rate through it.
  [[nodiscard]] double playbackRate() const noexcept { return _playbackRate; }

 private:
  static double stepDuration(const AuthoritativeMotionSample& s);
  void setStep(const AuthoritativeMotionSample& s, double t);
  void setRest(std::int64_t floorId, double x, double y, bool arrived);
  void start(const AuthoritativeMotionSample& s);
  void absorbCorrection(std::int64_t floorId, double drawnX, double drawnY, double snapTiles);
  void publish();
  bool tryResume(const AuthoritativeMotionSample& s);
  void decayOffset(double dt);
  void easeRate(double dt);
  [[nodiscard]] double coastDistance() const;
  void advanceCoast(double dt);

  MotionSmoothing _s;
  std::optional<AuthoritativeMotionSample> _current;
  std::deque<AuthoritativeMotionSample> _queue;
  std::optional<AuthoritativeMotionSample> _last;
  std::optional<std::int64_t> _lastSequence;
  double _elapsed = 0;
  bool _hasPose = false;
  std::int64_t _floorId = 0;
  double _x = 0, _y = 0;
  bool _moving = false;
  std::optional<double> _targetX, _targetY;
  int _dirX = 0, _dirY = 0;
  double _offsetX = 0, _offsetY = 0;
  std::optional<AuthoritativeMotionSample> _lastCompleted;
  std::optional<AuthoritativeMotionSample> _coastSample;
  double _coastElapsed = 0, _coastDuration = 0;
  double _idleTime = 0;
  double _expectedGap = 0;
  std::int64_t _chainLength = 0;
  double _playbackRate = 1;
  AuthoritativeMotionPose _published;
};

}  // namespace quill::sim
