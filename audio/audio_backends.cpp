/*
 * Plays short effects and streamed tracks through one shared engine, and turns its faults into a
 * report and an empty result. A request first makes sure the engine runs, then a worker reads the
 * file, and the outcome is posted back to the interface thread, where the backend's maps and flags
 * change. Effects are decoded once and kept by file name for later plays, while each track start
 * loads its own streamed source, which the matching stop releases. Callbacks hold a weak pointer
 * to the backend's alive flag, so that they can tell when the backend has gone.
 */
#include "audio/audio_backends.h"

#include <algorithm>
#include <exception>
#include <map>
#include <mutex>
#include <utility>

namespace quill::audio {
namespace {

constexpr std::size_t kWarmUpBatch = 8;
constexpr double kStopGraceSeconds = 0.2;

void report(const AudioTasks& tasks, const std::string& text) {
  if (tasks.report) tasks.report(text);
}

// A null pointer, or a thrown object that is not a std::exception, gives "unknown error". The null
// case arises when a load returns no source without throwing.
std::string errorText(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown error";
}

// One start attempt per engine at a time; everyone who asks meanwhile
// waits for its answer.
struct StartAttempt {
  std::vector<std::function<void(bool)>> waiting;
};

// Keyed by engine address, so backends that share an engine also share its attempt. The map has no
// lock: it must be touched only on the thread that post delivers to.
std::map<const AudioEngine*, StartAttempt>& attempts() {
  static std::map<const AudioEngine*, StartAttempt> inFlight;
  return inFlight;
}

}  // namespace

void AudioEngineHost::ensureInitialized(AudioEngine& engine, const AudioTasks& tasks, std::function<void(bool)> done) {
  if (engine.initialized()) {
    if (done) done(true);
    return;
  }
  auto& inFlight = attempts();
  // Only the caller that creates the entry starts the work. Later callers find it there, leave
  // their callback in the list and return.
  const auto [it, fresh] = inFlight.try_emplace(&engine);
  if (done) it->second.waiting.push_back(std::move(done));
  if (!fresh) return;
  AudioEngine* target = &engine;
  tasks.background([target, tasks] {
    std::string failure;
    try {
      target->initialize();
      // A refused voice limit is reported but does not count as a failed start, since the engine
      // already runs by then.
      try {
        target->setMaxVoices(AudioEngine::kVoiceLimit);
      } catch (const std::exception& e) {
        report(tasks, std::string("Audio: cannot raise voice limit: ") + e.what());
      }
    } catch (const std::exception& e) {
      failure = e.what();
    }
    tasks.post([target, tasks, failure] {
      if (!failure.empty()) report(tasks, "Audio: audio engine failed to start: " + failure);
      // The entry leaves the map before its waiters run. A waiter that asks again after a failure
      // then opens a new attempt instead of growing the list being walked here.
      auto node = attempts().extract(target);
      const bool running = target->initialized();
      if (node.empty()) return;
      for (auto& waiter : node.mapped().waiting) waiter(running);
    });
  });
}

// --- sound effects -----------------------------------------------------------

EngineSfxBackend::EngineSfxBackend(std::shared_ptr<AudioEngine> engine, AudioTasks tasks, std::string assetRoot,
                                   Unavailable onUnavailable)
    : _engine(std::move(engine)),
      _tasks(std::move(tasks)),
      _assetRoot(std::move(assetRoot)),
      _onUnavailable(std::move(onUnavailable)) {}

// Call this before relying on _loaded, as play and load do. It drops the sources only when the
// engine's generation number has moved on; _failed is kept, because a bad file stays bad on a new
// device.
void EngineSfxBackend::forgetLostDevice() {
  // Sounds loaded for a device that has gone went with it.
  const std::uint64_t generation = _engine->deviceGeneration();
  if (generation == _generation) return;
  _generation = generation;
  _loaded.clear();
}

std::optional<SfxVoice> EngineSfxBackend::play(const AudioEntry& entry, double volume, bool loop, double pan,
                                               double speed) {
  // An effect asked for before the engine runs is dropped, not queued: the call only gets the
  // warm-up going.
  if (!_engine->initialized()) {
    warmUp();
    return std::nullopt;
  }
  forgetLostDevice();
  if (_failed.contains(entry.file)) {
    if (_onUnavailable) _onUnavailable(entry);
    return std::nullopt;
  }
  const auto found = _loaded.find(entry.file);
  if (found == _loaded.end()) {
    // The first request of an effect nobody preloaded is silent; it plays
    // once its load is done.
    if (!_pending.empty()) {
      // While preloads are still queued, the queue is started in place of a load for this one
      // effect. If a warm-up already runs, the call changes nothing.
      warmUp();
    } else {
      load(entry, {});
    }
    return std::nullopt;
  }
  try {
    const VoiceHandle handle =
        _engine->play(found->second, loop, std::clamp(volume, 0.0, 2.0), std::clamp(pan, -1.0, 1.0));
    if (handle.empty()) return std::nullopt;
    if (speed != 1) _engine->setSpeed(handle, speed);
    return SfxVoice{handle};
  } catch (const std::exception& e) {
    report(_tasks, "Sfx: cannot play " + entry.file + ": " + e.what());
    return std::nullopt;
  }
}

// Calls done when there is nothing left to start, which is not the same as loaded: a file that has
// failed, or is still being read for someone else, gets its done at once.
void EngineSfxBackend::load(const AudioEntry& entry, std::function<void()> done) {
  const std::string file = entry.file;
  if (_loaded.contains(file) || _failed.contains(file) || _loading.contains(file)) {
    if (done) done();
    return;
  }
  _loading.insert(file);
  const auto path = AudioCatalog::resolveFile(_assetRoot, file);
  std::weak_ptr<bool> alive = _alive;
  // The worker uses this copy, not the member, so the engine outlives the backend if the backend
  // goes during decoding.
  auto engine = _engine;
  _tasks.background([this, alive, engine, entry, path, tasks = _tasks, done = std::move(done)] {
    std::shared_ptr<AudioSource> source;
    std::exception_ptr error;
    try {
      // Thrown so that a refused path takes the same route as a file that cannot be decoded:
      // reported, then marked as failed.
      if (!path) throw AudioError("the path leaves the asset folder");
      source = engine->loadDecoded(*path);
    } catch (...) {
      error = std::current_exception();
    }
    tasks.post([this, alive, entry, source, error, done] {
      if (alive.expired()) return;
      _loading.erase(entry.file);
      if (source) {
        // This has to come before the store: after a device change it empties _loaded, and would
        // take the new source with it.
        forgetLostDevice();
        _loaded[entry.file] = source;
      } else if (!_engine->initialized()) {
        // The device went away while the file was read: nothing is wrong
        // with the file, and the next need loads it again.
        report(_tasks, "Sfx: cannot load " + entry.file + " now: " + errorText(error));
      } else {
        report(_tasks, "Sfx: cannot load " + entry.file + ": " + errorText(error));
        // A file listed here is not read again by this backend; each later play reports it through
        // _onUnavailable and returns no voice.
        _failed.insert(entry.file);
        if (_onUnavailable) _onUnavailable(entry);
      }
      if (done) done();
    });
  });
}

void EngineSfxBackend::preload(const std::vector<AudioEntry>& entries, std::function<void()> done) {
  _pending.insert(_pending.end(), entries.begin(), entries.end());
  warmUp(std::move(done));
}

// Runs one warm-up at a time. A call made during one adds its callback to the shared list, which
// is answered when the running one ends, whether the engine started or not.
void EngineSfxBackend::warmUp(std::function<void()> done) {
  if (done) _pendingDone.push_back(std::move(done));
  if (_warming) return;
  _warming = true;
  std::weak_ptr<bool> alive = _alive;
  AudioEngineHost::ensureInitialized(*_engine, _tasks, [this, alive](bool running) {
    if (alive.expired()) return;
    if (!running) {
      // The pending effects wait for the next attempt.
      _warming = false;
      // The flag is cleared and the list swapped out before the callbacks run, since one of them
      // may ask for another warm-up and add to _pendingDone.
      auto waiting = std::exchange(_pendingDone, {});
      for (auto& waiter : waiting) waiter();
      return;
    }
    forgetLostDevice();
    auto batch = std::make_shared<std::vector<AudioEntry>>(std::exchange(_pending, {}));
    loadBatches(batch, 0, [this, alive] {
      if (alive.expired()) return;
      _warming = false;
      auto waiting = std::exchange(_pendingDone, {});
      for (auto& waiter : waiting) waiter();
    });
  });
}

// Loads up to kWarmUpBatch files at once and starts the next group when the whole group has
// answered. With 20 entries the groups are 0 to 7, 8 to 15 and 16 to 19, and the call with from =
// 20 ends the chain.
void EngineSfxBackend::loadBatches(std::shared_ptr<std::vector<AudioEntry>> entries, std::size_t from,
                                   std::function<void()> done) {
  if (from >= entries->size()) {
    done();
    return;
  }
  const std::size_t to = std::min(entries->size(), from + kWarmUpBatch);
  auto remaining = std::make_shared<std::size_t>(to - from);
  std::weak_ptr<bool> alive = _alive;
  for (std::size_t i = from; i < to; ++i) {
    load((*entries)[i], [this, alive, remaining, entries, to, done] {
      // Failed and already loaded files count down too, so one bad file cannot stall the chain.
      // Only the callback that brings the count to zero goes on.
      if (alive.expired() || --*remaining > 0) return;
      loadBatches(entries, to, done);
    });
  }
}

void EngineSfxBackend::setVolume(const SfxVoice& voice, double volume) {
  try {
    if (_engine->initialized() && _engine->valid(voice.handle))
      _engine->setVolume(voice.handle, std::clamp(volume, 0.0, 2.0));
  } catch (const std::exception& e) {
    report(_tasks, std::string("Sfx: setVolume failed: ") + e.what());
  }
}

void EngineSfxBackend::stop(const SfxVoice& voice, double fadeSeconds) {
  try {
    if (!_engine->initialized() || !_engine->valid(voice.handle)) return;
    // A fade under a microsecond is treated as a plain cut.
    if (fadeSeconds < 1e-6) {
      _engine->stop(voice.handle);
      return;
    }
    _engine->fadeVolume(voice.handle, 0, fadeSeconds);
    _engine->stopAfter(voice.handle, fadeSeconds);
  } catch (const std::exception& e) {
    report(_tasks, std::string("Sfx: stop failed: ") + e.what());
  }
}

// --- music and ambience -------------------------------------------------------

EngineMusicBackend::EngineMusicBackend(std::shared_ptr<AudioEngine> engine, AudioTasks tasks, std::string assetRoot)
    : _engine(std::move(engine)), _tasks(std::move(tasks)), _assetRoot(std::move(assetRoot)) {}

EngineMusicBackend::~EngineMusicBackend() = default;

// Goes from the engine start to a worker that opens the stream, then back to play it. A failure on
// the way reaches the caller as nullopt through done, so a director need not catch anything.
void EngineMusicBackend::start(const AudioEntry& entry, double fadeInSeconds, double volume, Started done) {
  std::weak_ptr<bool> alive = _alive;
  auto engine = _engine;
  AudioEngineHost::ensureInitialized(
      *_engine, _tasks,
      [this, alive, engine, entry, fadeInSeconds, volume, done = std::move(done)](bool running) mutable {
        if (alive.expired() || !running) {
          if (done) done(std::nullopt);
          return;
        }
        const auto path = AudioCatalog::resolveFile(_assetRoot, entry.file);
        _tasks.background([this, alive, engine, entry, path, fadeInSeconds, volume, tasks = _tasks,
                           done = std::move(done)]() mutable {
          std::shared_ptr<AudioSource> source;
          std::string failure;
          try {
            if (!path) throw AudioError("the path leaves the asset folder");
            source = engine->loadStreamed(*path);
          } catch (const std::exception& e) {
            failure = e.what();
          }
          tasks.post([this, alive, engine, entry, source, failure, fadeInSeconds, volume, done = std::move(done)] {
            if (alive.expired() || !source) {
              if (!failure.empty()) report(_tasks, "Music: cannot play " + entry.file + ": " + failure);
              if (done) done(std::nullopt);
              return;
            }
            try {
              const bool fading = fadeInSeconds != 0;
              const VoiceHandle handle = engine->play(source, entry.loop, fading ? 0.0 : volume, 0);
              // An empty handle becomes an exception so that the handler below also releases the
              // source, which has no voice to play it.
              if (handle.empty()) throw AudioError("no free voice");
              engine->protect(handle);
              if (fadeInSeconds > 0) engine->fadeVolume(handle, volume, fadeInSeconds);
              if (done) done(MusicVoice{handle, source});
            } catch (const std::exception& e) {
              report(_tasks, "Music: cannot play " + entry.file + ": " + e.what());
              engine->release(source);
              if (done) done(std::nullopt);
            }
          });
        });
      });
}

// Without a fade, or when the voice has already ended, the clean-up runs at once, and done with
// it. Otherwise both wait for the fade.
void EngineMusicBackend::stop(const MusicVoice& voice, double fadeOutSeconds, std::function<void()> done) {
  auto engine = _engine;
  // Holds its own engine, voice and tasks and never touches this, so the timer may fire after the
  // backend is destroyed.
  const auto finish = [engine, voice, tasks = _tasks, done = std::move(done)] {
    try {
      if (engine->valid(voice.handle)) engine->stop(voice.handle);
      engine->release(voice.source);
    } catch (const std::exception& e) {
      report(tasks, std::string("Music: stop failed: ") + e.what());
    }
    if (done) done();
  };
  try {
    if (fadeOutSeconds > 0 && engine->valid(voice.handle)) {
      engine->fadeVolume(voice.handle, 0, fadeOutSeconds);
      engine->stopAfter(voice.handle, fadeOutSeconds);
      // The grace time lets the engine's own timed stop come first: a 6 second fade is cleaned up
      // after 6.2 seconds. Releasing the source earlier would cut into the fade.
      _tasks.after(fadeOutSeconds + kStopGraceSeconds, finish);
      return;
    }
  } catch (const std::exception& e) {
    report(_tasks, std::string("Music: stop failed: ") + e.what());
  }
  // Also reached when setting up the fade threw, so the source is still released and done still
  // runs.
  finish();
}

void EngineMusicBackend::fadeVolume(const MusicVoice& voice, double seconds, double target) {
  try {
    if (!_engine->valid(voice.handle)) return;
    if (seconds > 0) {
      _engine->fadeVolume(voice.handle, target, seconds);
    } else {
      _engine->setVolume(voice.handle, target);
    }
  } catch (const std::exception& e) {
    report(_tasks, std::string("Music: fadeVolume failed: ") + e.what());
  }
}

void EngineMusicBackend::setVolume(const MusicVoice& voice, double volume) {
  try {
    if (_engine->valid(voice.handle)) _engine->setVolume(voice.handle, volume);
  } catch (const std::exception& e) {
    report(_tasks, std::string("Music: setVolume failed: ") + e.what());
  }
}

void EngineMusicBackend::setPaused(const MusicVoice& voice, bool paused) {
  try {
    if (_engine->valid(voice.handle)) _engine->setPaused(voice.handle, paused);
  } catch (const std::exception& e) {
    report(_tasks, std::string("Music: setPause failed: ") + e.what());
  }
}

}  // namespace quill::audio
