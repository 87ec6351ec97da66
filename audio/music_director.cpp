/*
 * Keeps one music track playing that fits the game's state. The public calls record a change
 * (world or menu, position, combat, event, backend) and then call schedule, whose pass lets
 * resolve choose the wanted track and applyOnce hand it to the backend. The backend answers
 * through a callback, and a pass counts as running until that answer comes, so changes made
 * meanwhile are folded into one further pass. Nothing starts before catalogLoaded, and the
 * deadlines for rests and track ends are looked at only when updateWorld is called.
 */
#include "audio/music_director.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "sim/map/floor_ids.h"

namespace quill::audio {
namespace {

double distance(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
  const double dx = static_cast<double>(ax - bx), dy = static_cast<double>(ay - by);
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

// Two radii give the ground some hold. Standing 28 tiles from the current ground, with another 25
// tiles away, the current one stays because 25 is beyond the enter radius; once the other is 20
// away it takes over. The pointer returned refers to the locator's own copy and holds until the
// next update or reset.
const HuntingGroundSpot* HuntingGroundLocator::update(std::int64_t floorId,
                                                      const std::vector<HuntingGroundSpot>& grounds, std::int64_t x,
                                                      std::int64_t y) {
  const HuntingGroundSpot* nearest = nullptr;
  double nearestDistance = 0;
  for (const HuntingGroundSpot& ground : grounds) {
    const double d = distance(x, y, ground.tileX, ground.tileY);
    // The strict comparison lets the earlier ground in the list win a tie.
    if (!nearest || d < nearestDistance) {
      nearest = &ground;
      nearestDistance = d;
    }
  }
  if (_current && _currentFloor == floorId) {
    const double currentDistance = distance(x, y, _current->tileX, _current->tileY);
    if (currentDistance <= kLeaveRadius) {
      const bool stays = !nearest || nearest->name == _current->name || nearestDistance > kEnterRadius ||
                         !(nearestDistance < currentDistance);
      if (!stays) _current = *nearest;
      return &*_current;
    }
  }
  if (nearest && nearestDistance <= kEnterRadius) {
    // A copy is kept because the list passed in may be gone by the next call; resolve passes a
    // local one.
    _current = *nearest;
    _currentFloor = floorId;
    return &*_current;
  }
  _current.reset();
  _currentFloor.reset();
  return nullptr;
}

MusicDirector::MusicDirector(std::function<double()> volume, DirectorEnvironment environment)
    : _volume(std::move(volume)), _env(std::move(environment)), _backend(std::make_shared<SilentMusicBackend>()) {
  // The draws dereference the random source without a check, so one must exist from here on.
  if (!_env.random) _env.random = std::make_shared<AudioRandom>(std::random_device{}());
}

double randomBetweenMs(AudioRandom& random, double a, double b) {
  // The negated form also returns a when either bound is not a number.
  if (!(b > a)) return a;
  const auto span = static_cast<std::int64_t>(b - a);
  return a + static_cast<double>(std::uniform_int_distribution<std::int64_t>(0, span)(random));
}

double MusicDirector::between(double a, double b) {
  return randomBetweenMs(*_env.random, a, b);
}

// A user volume of 0.8 and an entry volume of 1 give 0.4 in the world and 0.8 in the menu. The
// result depends on _inWorld, so callers set that first.
double MusicDirector::volumeFor(const AudioEntry& entry) const {
  const double user = std::clamp(_volume ? _volume() : 1.0, 0.0, 1.0);
  return std::clamp(user * entry.volume * (_inWorld ? kWorldLevel : kMenuLevel), 0.0, 1.0);
}

void MusicDirector::useBackend(std::shared_ptr<MusicBackend> backend) {
  // The voice belongs to the old backend, so it has to be stopped there before the backend is
  // replaced.
  if (_currentVoice) _backend->stop(*_currentVoice, 0);
  _backend = backend ? std::move(backend) : std::make_shared<SilentMusicBackend>();
  // A start still in flight answers for the old backend; it is stopped.
  ++_request;
  _currentVoice.reset();
  // With no current id, the next pass sees the wanted track as new and starts it on the new
  // backend, even if it is the one that was playing.
  _currentId.reset();
  _currentEntry.reset();
  schedule();
}

void MusicDirector::catalogLoaded() {
  _catalogLoaded = true;
  schedule();
}

void MusicDirector::enterWorld() {
  clearCombat();
  endRest();
  _nextRestAt.reset();
  _trackEndsAt.reset();
  _inWorld = true;
  // This follows the change of _inWorld so that the title track fades down to the world's level.
  fadeCurrent(kWorldCrossFade);
  // Until updateWorld gives a floor, resolve keeps the running track, unless an event track is
  // set.
  _floorId.reset();
  _locator.reset();
  schedule();
}

void MusicDirector::showMenu() {
  clearCombat();
  endRest();
  _nextRestAt.reset();
  _trackEndsAt.reset();
  _inWorld = false;
  _floorId.reset();
  _locator.reset();
  schedule();
}

void MusicDirector::updateWorld(std::int64_t floorId, std::int64_t x, std::int64_t y) {
  if (!_inWorld) return;
  // This comes before the check for an unchanged position, so rests and track ends are still
  // noticed while the player stands still.
  checkRest();
  if (_floorId == floorId && _x == x && _y == y) return;
  if (_floorId != floorId) _locator.reset();
  _floorId = floorId;
  _x = x;
  _y = y;
  schedule();
}

void MusicDirector::setCombat(std::optional<std::int64_t> bossId, bool inCombat) {
  if (!_inWorld) return;
  if (inCombat) {
    // Fighting again within the delay calls off the pending end. The member is emptied before the
    // cancel function runs, so it is not called twice.
    if (_cancelCombatEnd) std::exchange(_cancelCombatEnd, {})();
    const bool wasOff = !_inCombat;
    _inCombat = true;
    // A combat update without a boss id leaves the known boss in place; it is cleared when combat
    // ends.
    if (bossId && bossId != _bossId) {
      _bossId = bossId;
      // The land is taken at the moment the boss is set and does not follow later changes of
      // floor.
      const sim::Land* land = _floorId ? sim::Lands::landOf(*_floorId) : nullptr;
      _bossLand = land ? std::optional<std::string>(land->id) : std::nullopt;
      schedule();
    }
    if (wasOff) fadeCurrent(kCombatFadeIn);
    return;
  }
  if (_inCombat && !_cancelCombatEnd && _env.after) {
    // The timer can fire after the director is destroyed; the weak pointer has expired by then and
    // the action returns before touching a member.
    std::weak_ptr<bool> alive = _alive;
    _cancelCombatEnd = _env.after(kCombatEndDelayMs, [this, alive] {
      if (alive.expired()) return;
      _cancelCombatEnd = {};
      endCombat();
    });
  }
}

void MusicDirector::endCombat() {
  if (!_inCombat) return;
  _inCombat = false;
  const bool hadBoss = _bossId.has_value();
  _bossId.reset();
  _bossLand.reset();
  if (hadBoss) schedule();
  fadeCurrent(kCombatFadeOut);
}

// Ends combat at once, without the delay, and does not schedule a pass; enterWorld and showMenu do
// that after their other changes.
void MusicDirector::clearCombat() {
  if (_cancelCombatEnd) std::exchange(_cancelCombatEnd, {})();
  const bool was = _inCombat;
  _inCombat = false;
  _bossId.reset();
  _bossLand.reset();
  if (was) fadeCurrent(kCombatFadeOut);
}

void MusicDirector::setEventTrack(std::optional<std::string> trackId) {
  if (trackId == _eventTrack) return;
  _eventTrack = std::move(trackId);
  // In the menu the track is only remembered; the pass made by enterWorld picks it up.
  if (_inWorld) schedule();
}

void MusicDirector::setPaused(bool paused) {
  if (paused == _paused) return;
  _paused = paused;
  if (paused) {
    _pausedAt = now();
  } else if (_pausedAt) {
    // Deadlines move by the length of the pause: a track due to end at 100000 ms, paused from
    // 60000 to 65000, is then due at 105000.
    const double shift = now() - *_pausedAt;
    for (auto* t : {&_trackEndsAt, &_nextRestAt, &_restUntil}) {
      if (*t) **t += shift;
    }
    _pausedAt.reset();
  }
  if (_currentVoice) _backend->setPaused(*_currentVoice, paused);
}

void MusicDirector::volumeChanged() {
  if (_currentVoice && _currentEntry) _backend->setVolume(*_currentVoice, volumeFor(*_currentEntry));
}

void MusicDirector::fadeCurrent(double seconds) {
  if (_currentVoice && _currentEntry) _backend->fadeVolume(*_currentVoice, seconds, volumeFor(*_currentEntry));
}

// Only sets the state. The music stops when a pass finds nothing wanted, so checkRest schedules
// one afterwards, while resolve, already inside a pass, returns an empty wish.
void MusicDirector::beginRest() {
  const double length = between(kRestMinMs, kRestMaxMs);
  _nextRestAt.reset();
  _trackEndsAt.reset();
  _resting = true;
  _restUntil = now() + length;
}

void MusicDirector::endRest() {
  _resting = false;
  _restUntil.reset();
}

void MusicDirector::planRest() {
  if (_inWorld) {
    _nextRestAt = now() + between(kRestAfterMinMs, kRestAfterMaxMs);
  } else {
    _nextRestAt.reset();
  }
}

void MusicDirector::checkRest() {
  const double t = now();
  if (_resting) {
    if (_restUntil && t >= *_restUntil) {
      endRest();
      schedule();
    }
    return;
  }
  if (_trackEndsAt && t >= *_trackEndsAt) {
    _trackEndsAt.reset();
    if (_inCombat || _bossId) {
      // The wanted track may well be the one that just ended, and applyOnce would skip an
      // unchanged id without this flag.
      _forceRestart = true;
    } else {
      beginRest();
    }
    schedule();
    return;
  }
  if (_nextRestAt && t >= *_nextRestAt) {
    if (_inCombat || _bossId || !_currentId) {
      // No rest starts in combat or while no track is current; the question comes up again 30
      // seconds later.
      _nextRestAt = t + kRestPostponeMs;
    } else {
      beginRest();
      schedule();
    }
  }
}

std::optional<AudioEntry> MusicDirector::pick(const std::vector<const AudioEntry*>& pool) {
  if (pool.empty()) return std::nullopt;
  // A current track that is also in the new pool is kept, so moving between places that share it
  // does not interrupt the music.
  for (const AudioEntry* entry : pool) {
    if (_currentId && entry->id == *_currentId) return *entry;
  }
  if (pool.size() == 1) return *pool.front();
  std::vector<const AudioEntry*> others;
  for (const AudioEntry* entry : pool) {
    // After a rest there is no current id, so the last world track is what guards against hearing
    // the same one twice running.
    if (!_lastWorldId || entry->id != *_lastWorldId) others.push_back(entry);
  }
  if (others.empty()) others = pool;
  return *others[std::uniform_int_distribution<std::size_t>(0, others.size() - 1)(*_env.random)];
}

// Choosing also changes state: it can begin or end a rest and moves the locator. The order is the
// priority: title in the menu, then an event track, then the place, with boss tracks exempt from
// rests. An event id the catalog does not know falls through to the place.
MusicDirector::Wanted MusicDirector::resolve() {
  if (!_inWorld) {
    const AudioEntry* title = AudioCatalog::musicFor();
    return Wanted{.keep = false, .track = title ? std::optional(*title) : std::nullopt};
  }
  if (_eventTrack) {
    if (const AudioEntry* event = AudioCatalog::music(*_eventTrack)) {
      endRest();
      return Wanted{.keep = false, .track = *event};
    }
  }
  if (!_floorId) return Wanted{.keep = true, .track = std::nullopt};
  const auto grounds = _env.groundsOnFloor ? _env.groundsOnFloor(*_floorId) : std::vector<HuntingGroundSpot>{};
  const HuntingGroundSpot* ground = _locator.update(*_floorId, grounds, _x, _y);
  const MusicPlace* place = AudioCatalog::placeAt(*_floorId, _x, _y);
  MusicQuery query{.bossId = _bossId,
                   .bossLand = _bossLand,
                   .floorId = _floorId,
                   .ground = ground ? std::optional(ground->name) : std::nullopt,
                   .instance = sim::Lands::landOf(*_floorId) == nullptr,
                   .place = place ? std::optional(place->name) : std::nullopt,
                   .screen = std::nullopt};
  std::optional<AudioEntry> candidate = pick(AudioCatalog::musicPoolFor(query));
  const bool candidateBoss = candidate && AudioCatalog::isBossTrack(*candidate);
  if (!_resting) {
    const bool currentBoss = _currentEntry && AudioCatalog::isBossTrack(*_currentEntry);
    // Both tracks must be ordinary world tracks for this; coming from the title, or to or from a
    // boss track, the change is made directly.
    if (_worldTrack && _currentId && candidate && candidate->id != *_currentId && !candidateBoss && !currentBoss) {
      // A change of place passes through a rest instead of a cross-fade.
      beginRest();
      return Wanted{};
    }
    return Wanted{.keep = false, .track = candidate};
  }
  if (candidateBoss) {
    endRest();
    return Wanted{.keep = false, .track = candidate};
  }
  // Neither keep nor a track is set, which applyOnce reads as silence.
  return Wanted{};
}

void MusicDirector::schedule() {
  if (_running) {
    // However many calls arrive during a pass, one flag is enough, since the next pass reads the
    // latest state.
    _rerun = true;
    return;
  }
  _running = true;
  run();
}

void MusicDirector::run() {
  _rerun = false;
  std::weak_ptr<bool> alive = _alive;
  try {
    applyOnce([this, alive] {
      // The answer may come after the director is gone, so this is checked before any member is
      // read.
      if (alive.expired()) return;
      if (_rerun) {
        run();
      } else {
        _running = false;
      }
    });
  } catch (...) {
    // Without this, a pass that threw would leave schedule waiting for an answer that never comes.
    _running = false;
  }
}

// Each path that returns has to call done or pass it on to the backend, because _running is
// cleared only through it.
void MusicDirector::applyOnce(std::function<void()> done) {
  if (!_catalogLoaded) return done();
  Wanted wanted = resolve();
  if (wanted.keep) return done();
  const std::optional<std::string> id = wanted.track ? std::optional(wanted.track->id) : std::nullopt;
  const bool force = id && _forceRestart;
  _forceRestart = false;
  if (id == _currentId && !force) return done();

  // The old voice is taken out first, so no volume or pause call reaches it while the new start is
  // awaited.
  const std::optional<MusicVoice> old = std::exchange(_currentVoice, std::nullopt);
  _currentId = id;
  _currentEntry = wanted.track;
  _worldTrack = wanted.track && _inWorld;
  if (_worldTrack) _lastWorldId = id;
  _trackEndsAt.reset();
  const double fade = _inWorld ? kWorldCrossFade : kMenuCrossFade;
  if (old) _backend->stop(*old, fade);
  if (!wanted.track) {
    _nextRestAt.reset();
    return done();
  }
  const AudioEntry& track = *wanted.track;
  // An ordinary world track of known length plays once and its end brings a rest. Others loop, and
  // in the world planRest sets the rest's time for them.
  const bool playOnce = _inWorld && track.durationMs && *track.durationMs > 0 && !AudioCatalog::isBossTrack(track);
  if (playOnce) {
    _nextRestAt.reset();
  } else {
    planRest();
  }
  const std::uint64_t request = ++_request;
  auto backend = _backend;
  std::weak_ptr<bool> alive = _alive;
  const std::int64_t durationMs = track.durationMs.value_or(0);
  backend->start(playOnce ? track.withLoop(false) : track, fade, volumeFor(track),
                 [this, alive, request, backend, id, playOnce, durationMs, done](std::optional<MusicVoice> voice) {
                   if (alive.expired()) return;
                   // An answer for a request that a newer one or another
                   // backend replaced is not the current track's voice.
                   if (request != _request || backend != _backend || _currentId != id) {
                     if (voice) backend->stop(*voice, 0);
                     return done();
                   }
                   // The end is counted from the moment the voice arrives, so time spent starting
                   // the track does not shorten it.
                   if (playOnce && voice) _trackEndsAt = now() + static_cast<double>(durationMs);
                   _currentVoice = voice;
                   // A track that starts during a pause has to be held too, as setPaused reached
                   // only the voice of that moment.
                   if (_paused && voice) _backend->setPaused(*voice, true);
                   done();
                 });
}

}  // namespace quill::audio
