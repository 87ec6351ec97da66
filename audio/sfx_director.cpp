/*
 * Decides whether a sound effect may start and hands accepted ones to a replaceable backend.
 * One-shot cues pass a chain of refusals in play, and each success records its start and estimated
 * end, against which later cues are measured. Loops live in named slots apart from that record: a
 * slot outlives its backend voice, so unpausing, a backend swap or a catalog load can start it
 * again. No lock is taken, so calls must not overlap across threads.
 */
#include "audio/sfx_director.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <utility>

namespace quill::audio {

std::string SfxCue::text() const {
  std::ostringstream out;
  out << "SfxCue(" << key;
  if (at) out << " @ SfxPos(" << at->floorId << ", " << at->x << ", " << at->y << ")";
  if (gain != 1.0) out << " x" << gain;
  if (exact) out << " exact";
  if (pitch) out << " pitch " << *pitch;
  out << ")";
  return out.str();
}

// The silent backend serves until useBackend supplies another. _random must stay declared before
// _library, which is built from it.
SfxDirector::SfxDirector(Volume volume, Clock clock, std::shared_ptr<AudioRandom> random)
    : _backend(std::make_shared<SilentSfxBackend>()),
      _volume(std::move(volume)),
      _clock(std::move(clock)),
      _random(random ? std::move(random) : std::make_shared<AudioRandom>(std::random_device{}())),
      _library(SfxLibrary({}, _random)) {}

double SfxDirector::now() const {
  if (_clock) return _clock();
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Without a volume function effects play at full volume.
double SfxDirector::effectVolume() const {
  return _volume ? _volume() : 1.0;
}

// Start and end are recorded after the last check, so a refused cue neither extends its repeat
// window nor takes a voice place, though it still counts as a request.
bool SfxDirector::play(const SfxCue& cue) {
  ++_playRequests;
  if (_paused) return false;
  const double volume = effectVolume();
  if (!(volume > 0)) return false;
  double gain = cue.gain;
  double pan = 0;
  if (cue.at) {
    if (!_listener || _listener->floorId != cue.at->floorId) return false;
    const double dx = cue.at->x - _listener->x;
    const double dy = cue.at->y - _listener->y;
    const double d = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that a NaN distance is refused too.
    if (!(d <= kMaxDistanceTiles)) return false;
    if (d > kFadeStartTiles) {
      // Falls linearly from 1 at 3 tiles to 0.15 at 14: at 8.5 tiles the factor is 1 - 5.5 / 11 *
      // 0.85 = 0.575.
      gain *= 1 - (d - kFadeStartTiles) / (kMaxDistanceTiles - kFadeStartTiles) * (1 - kEdgeVolume);
    }
    // A dx of 4.5 tiles gives 0.5; past 6.3 tiles the clamp holds it at 0.7.
    pan = std::clamp(dx / kPanDistanceTiles, -kMaxPan, kMaxPan);
  }
  std::optional<std::string> resolved;
  if (cue.exact) {
    if (_library.has(cue.key)) resolved = cue.key;
  } else {
    resolved = _library.resolve(cue.key);
  }
  if (!resolved) return false;

  const double t = now();
  // The backend is not asked what has ended: an effect gives up its place once its estimated end
  // passes.
  std::erase_if(_active, [t](const Active& a) { return !(a.until > t); });
  const double window = resolved->ends_with("_hurt") ? kHurtRepeatWindowMs : kRepeatWindowMs;
  if (const auto last = _lastStart.find(*resolved); last != _lastStart.end() && t - last->second < window) {
    return false;
  }
  const auto sameKey = static_cast<std::size_t>(
      std::count_if(_active.begin(), _active.end(), [&](const Active& a) { return a.key == *resolved; }));
  if (sameKey >= kMaxVoicesPerKey || _active.size() >= kMaxVoices) return false;

  const auto take = _library.pick(*resolved);
  if (!take) return false;
  const double finalVolume = volume * take->volume * gain;
  if (finalVolume < kMinimumVolume) return false;
  double speed = 1.0;
  if (cue.pitch) {
    speed = *cue.pitch;
  } else if (!cue.key.starts_with("ui/")) {
    const double r = std::uniform_real_distribution<double>(0.0, 1.0)(*_random);
    // r from 0 to 1 gives a speed from 0.95 to 1.05.
    speed = 1 + (r * 2 - 1) * kPitchJitter;
  }
  if (!(speed > 0)) return false;
  if (!_backend->play(*take, finalVolume, false, pan, speed)) return false;
  // Speed stretches the estimate: a 900 ms take at 0.95 counts for 948 ms. An unknown length is
  // taken as 1000 ms.
  const double lengthMs =
      std::ceil(static_cast<double>(take->durationMs.value_or(static_cast<std::int64_t>(kAssumedTakeMs))) / speed);
  _active.push_back(Active{*resolved, t + lengthMs});
  _lastStart[*resolved] = t;
  ++_played[*resolved];
  return true;
}

bool SfxDirector::playUi(std::string_view key) {
  return play(SfxCue{.key = std::string(key)});
}

void SfxDirector::playAll(const std::vector<SfxCue>& cues) {
  for (const SfxCue& cue : cues) play(cue);
}

SfxDirector::Loop* SfxDirector::loopOf(const std::string& slot) {
  for (auto& [name, loop] : _loops) {
    if (name == slot) return &loop;
  }
  return nullptr;
}

bool SfxDirector::hasLoop(const std::string& slot) const {
  return std::any_of(_loops.begin(), _loops.end(), [&](const auto& entry) { return entry.first == slot; });
}

bool SfxDirector::loopSounding(const std::string& slot) const {
  for (const auto& [name, loop] : _loops) {
    if (name == slot) return loop.voice.has_value();
  }
  return false;
}

void SfxDirector::eraseLoop(const std::string& slot) {
  std::erase_if(_loops, [&](const auto& entry) { return entry.first == slot; });
}

double SfxDirector::loopVolume(const Loop& loop) const {
  return effectVolume() * loop.entry.volume * loop.gain;
}

void SfxDirector::stopLoopVoice(Loop& loop, double fadeSeconds) {
  if (loop.voice) _backend->stop(*loop.voice, fadeSeconds);
  loop.voice.reset();
}

void SfxDirector::startLoop(Loop& loop) {
  if (_paused || loop.voice) return;
  // If the backend gives no voice the slot stays, and the next restartLoops tries it again.
  loop.voice = _backend->play(loop.entry, loopVolume(loop), true, 0, 1);
  if (loop.voice) ++_played[loop.key];
}

void SfxDirector::restartLoops() {
  for (auto& [slot, loop] : _loops) startLoop(loop);
}

void SfxDirector::setLoop(const std::string& slot, const std::optional<std::string>& key, double gain) {
  Loop* old = loopOf(slot);
  if (!key) {
    if (old) {
      stopLoopVoice(*old, kLoopStopFadeSeconds);
      eraseLoop(slot);
    }
    return;
  }
  if (old && old->key == *key) {
    if (old->gain == gain) return;
    old->gain = gain;
    if (old->voice) _backend->setVolume(*old->voice, loopVolume(*old));
    return;
  }
  // The old loop goes before the new key is looked up, so an unknown key leaves the slot empty.
  if (old) {
    stopLoopVoice(*old, kLoopStopFadeSeconds);
    eraseLoop(slot);
  }
  const auto resolved = _library.resolve(*key);
  if (!resolved) return;
  auto take = _library.pick(*resolved);
  if (!take) return;
  _loops.emplace_back(slot, Loop{.key = *key, .entry = std::move(*take), .gain = gain, .voice = std::nullopt});
  startLoop(_loops.back().second);
}

void SfxDirector::setPaused(bool paused) {
  if (paused == _paused) return;
  _paused = paused;
  if (paused) {
    for (auto& [slot, loop] : _loops) stopLoopVoice(loop, kPauseFadeSeconds);
    return;
  }
  restartLoops();
}

void SfxDirector::useBackend(std::shared_ptr<SfxBackend> backend) {
  // Voices belong to the backend that made them, so they are stopped there before it is replaced.
  for (auto& [slot, loop] : _loops) stopLoopVoice(loop, 0);
  _backend = backend ? std::move(backend) : std::make_shared<SilentSfxBackend>();
  _active.clear();
  _lastStart.clear();
  restartLoops();
}

void SfxDirector::catalogLoaded(std::function<void()> done) {
  _library = SfxLibrary::fromCatalog(_random);
  std::vector<AudioEntry> preload;
  for (const std::string& key : _library.groups()) {
    for (const AudioEntry& take : _library.takesOf(key)) {
      if (take.preload) preload.push_back(take);
    }
  }
  // Runs after a failed preload as well. It holds this, so the director must outlive a backend
  // that calls it later.
  const auto finish = [this, done = std::move(done)] {
    restartLoops();
    if (done) done();
  };
  try {
    _backend->preload(preload, finish);
  } catch (...) {
    finish();
  }
}

void SfxDirector::markUnavailable(const AudioEntry& entry) {
  _library.removeFile(entry.file);
}

void SfxDirector::volumeChanged() {
  for (auto& [slot, loop] : _loops) {
    if (loop.voice) _backend->setVolume(*loop.voice, loopVolume(loop));
  }
}

void SfxDirector::leaveWorld() {
  auto loops = std::exchange(_loops, {});
  for (auto& [slot, loop] : loops) stopLoopVoice(loop, kLoopStopFadeSeconds);
  // Until a listener is set again, cues with a position are refused.
  _listener.reset();
}

}  // namespace quill::audio
