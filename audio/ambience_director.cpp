/*
 * Alternates ambience beds with stretches of silence, according to where the player stands. World,
 * catalogue and music events store their state and most of them call `tick`, which works out the
 * zone and moves between the bed and silence phases once `_phaseEndsAt` has passed. Beds start
 * asynchronously, so a generation counter decides whether a voice that arrives later is still
 * wanted. Nothing plays until the world is entered, the catalogue is loaded and a position is
 * known.
 */
#include "audio/ambience_director.h"

#include <algorithm>
#include <utility>

#include "sim/map/floor_ids.h"

namespace quill::audio {

// Starts on a silent backend and creates a random source if none was given, so the other methods
// can use both without null checks.
AmbienceDirector::AmbienceDirector(std::function<double()> volume, DirectorEnvironment environment)
    : _volume(std::move(volume)), _env(std::move(environment)), _backend(std::make_shared<SilentMusicBackend>()) {
  if (!_env.random) _env.random = std::make_shared<AudioRandom>(std::random_device{}());
}

double AmbienceDirector::between(double a, double b) {
  return randomBetweenMs(*_env.random, a, b);
}

// A missing volume callback counts as full volume, and a user value of 1.4 is cut to 1.0 before
// the other factors apply.
double AmbienceDirector::volumeFor(const AudioEntry& bed) const {
  const double user = std::clamp(_volume ? _volume() : 1.0, 0.0, 1.0);
  return std::clamp(user * bed.volume * kLevel * (_inCombat ? kCombatFactor : 1.0), 0.0, 1.0);
}

void AmbienceDirector::restartPhase() {
  _playing = false;
  // The phase ends at once, so the next tick in a known zone starts a bed without waiting.
  _phaseEndsAt = _zone ? std::optional(now()) : std::nullopt;
}

void AmbienceDirector::useBackend(std::shared_ptr<MusicBackend> backend) {
  // Has to come before the swap: the current voice belongs to the old backend and must be stopped
  // there.
  stopBed(0);
  _backend = backend ? std::move(backend) : std::make_shared<SilentMusicBackend>();
  restartPhase();
}

void AmbienceDirector::catalogLoaded() {
  _catalogLoaded = true;
  tick();
}

// Leaves `_playing` and the phase end alone. With the bed and zone cleared, the next tick that
// finds a zone sees a change with no bed to keep, and resets both.
void AmbienceDirector::enterWorld() {
  stopBed(0);
  _inWorld = true;
  _floorId.reset();
  _zone.reset();
  _inCombat = false;
  _locator.reset();
}

void AmbienceDirector::leaveWorld() {
  stopBed(kZoneFadeOut);
  _inWorld = false;
  _musicResting = false;
  _floorId.reset();
  _zone.reset();
  _playing = false;
  _phaseEndsAt.reset();
  _inCombat = false;
  _locator.reset();
}

void AmbienceDirector::updateWorld(std::int64_t floorId, std::int64_t x, std::int64_t y) {
  if (!_inWorld) return;
  // The locator's state belongs to one floor, so it is dropped when the floor changes, including
  // the first update after entering.
  if (_floorId != floorId) _locator.reset();
  _floorId = floorId;
  _x = x;
  _y = y;
  tick();
}

void AmbienceDirector::setCombat(bool inCombat) {
  if (inCombat == _inCombat) return;
  _inCombat = inCombat;
  if (_playing && _voice && _bed) _backend->fadeVolume(*_voice, kCombatFade, volumeFor(*_bed));
}

void AmbienceDirector::setMusicResting(bool resting) {
  if (resting == _musicResting) return;
  _musicResting = resting;
  tick();
}

void AmbienceDirector::setPaused(bool paused) {
  if (paused == _paused) return;
  _paused = paused;
  if (_voice) _backend->setPaused(*_voice, paused);
}

void AmbienceDirector::volumeChanged() {
  if (_playing && _voice && _bed) _backend->setVolume(*_voice, volumeFor(*_bed));
}

void AmbienceDirector::stopBed(double fadeSeconds) {
  // Raising the generation also cancels a bed whose start has not reported its voice yet.
  ++_generation;
  const std::optional<MusicVoice> voice = std::exchange(_voice, std::nullopt);
  _bed.reset();
  if (voice) _backend->stop(*voice, fadeSeconds);
}

void AmbienceDirector::tick() {
  if (!_inWorld || !_catalogLoaded || _paused || !_floorId) return;
  const auto grounds = _env.groundsOnFloor ? _env.groundsOnFloor(*_floorId) : std::vector<HuntingGroundSpot>{};
  const HuntingGroundSpot* ground = _locator.update(*_floorId, grounds, _x, _y);
  const MusicPlace* place = AudioCatalog::placeAt(*_floorId, _x, _y);
  std::optional<AmbienceZone> zone = AudioCatalog::ambienceFor(
      *_floorId, ground ? std::optional(ground->name) : std::nullopt, sim::Lands::landOf(*_floorId) == nullptr,
      place ? std::optional(place->name) : std::nullopt);
  const double t = now();
  const auto keyOf = [](const std::optional<AmbienceZone>& z) { return z ? std::optional(z->key) : std::nullopt; };
  if (keyOf(zone) != keyOf(_zone)) {
    _zone = std::move(zone);
    // A bed that the new zone also lists plays on across the border and keeps its phase end.
    // Otherwise it fades out, and the new zone begins with a delay; without a zone there is no
    // phase at all.
    const bool bedBelongs = _playing && _bed && _zone &&
                            std::any_of(_zone->entries.begin(), _zone->entries.end(),
                                        [&](const AudioEntry& e) { return e.id == _bed->id; });
    if (!bedBelongs) {
      stopBed(kZoneFadeOut);
      _playing = false;
      _phaseEndsAt = _zone ? std::optional(t + kNewZoneDelayMs) : std::nullopt;
    }
  }
  if (!_zone) return;
  if (_musicResting && !_playing && _phaseEndsAt) {
    // The silence ends early: ambience fills the music's rest.
  } else if (_phaseEndsAt && *_phaseEndsAt > t) {
    return;
  }
  double length = 0;
  if (_playing) {
    // A bed whose time is up goes on while the music rests. Its phase end stays in the past, so
    // the tick from `setMusicResting(false)` stops it.
    if (_musicResting) return;
    stopBed(kBedFadeOut);
    _playing = false;
    length = between(kSilenceMinMs, kSilenceMaxMs);
  } else {
    startBed();
    _playing = true;
    length = between(kBedMinMs, kBedMaxMs);
  }
  _phaseEndsAt = t + length;
}

void AmbienceDirector::startBed() {
  if (!_zone || _zone->entries.empty()) return;
  const auto& entries = _zone->entries;
  const std::size_t n = entries.size();
  std::size_t i = std::uniform_int_distribution<std::size_t>(0, n - 1)(*_env.random);
  // Avoids playing the same bed twice running. With 3 beds and index 1 drawn again, 1 + 1 + (0 or
  // 1) modulo 3 gives 2 or 0; the offset never comes back to 1.
  if (n >= 2 && _lastBedId && entries[i].id == *_lastBedId) {
    i = (i + 1 + std::uniform_int_distribution<std::size_t>(0, n - 2)(*_env.random)) % n;
  }
  _lastBedId = entries[i].id;
  _bed = entries[i];
  // The callback captures this number and the backend, so a late voice can be recognised and
  // stopped on the backend that made it.
  const std::uint64_t generation = ++_generation;
  auto backend = _backend;
  std::weak_ptr<bool> alive = _alive;
  try {
    backend->start(*_bed, kFadeIn, volumeFor(*_bed),
                   [this, alive, generation, backend](std::optional<MusicVoice> voice) {
                     // `alive` is checked before any member is read, because the director may be
                     // gone by the time the voice arrives.
                     if (alive.expired() || !voice) return;
                     // A bed stopped, replaced or moved to another backend meanwhile: its
                     // late voice is not kept.
                     if (generation != _generation || backend != _backend) {
                       backend->stop(*voice, 0);
                       return;
                     }
                     _voice = voice;
                     // Pausing does not cancel a start under way, so a voice that arrives during a
                     // pause is paused here.
                     if (_paused) _backend->setPaused(*voice, true);
                   });
  } catch (...) {
  }
}

}  // namespace quill::audio
