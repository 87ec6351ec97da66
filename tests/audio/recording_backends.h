/*
 * Fakes for the effect and music backends append each request to public lists and answer at once,
 * unless a test tells them to refuse or to hold the answer. A voice's slot is the running number
 * of its start, so entries in the stop, fade and volume lists can be matched to it. A manual clock
 * completes the set: it runs timers inside advance, on the caller's thread, so no test has to
 * wait.
 */
#pragma once
// Backends that play nothing and remember what they were asked, so the
// directors' rules are tested without a device.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio_backends.h"

namespace quill::audio::testing {

struct SfxPlay {
  std::string id;
  double volume = 0;
  bool loop = false;
  double pan = 0;
  double speed = 1;
};

class RecordingSfxBackend final : public SfxBackend {
 public:
  std::optional<SfxVoice> play(const AudioEntry& entry, double volume, bool loop, double pan, double speed) override {
    // Recorded before the refusal, so plays lists refused requests too, and they use up slot
    // numbers.
    plays.push_back({entry.id, volume, loop, pan, speed});
    if (refuse) return std::nullopt;
    return SfxVoice{VoiceHandle{.slot = static_cast<std::int32_t>(plays.size()), .generation = 1}};
  }
  void preload(const std::vector<AudioEntry>& entries, std::function<void()> done) override {
    for (const auto& e : entries) preloaded.push_back(e.id);
    // Done runs inside the call, before preload returns.
    if (done) done();
  }
  void setVolume(const SfxVoice& voice, double volume) override { volumes.emplace_back(voice.handle.slot, volume); }
  void stop(const SfxVoice& voice, double fade) override { stops.emplace_back(voice.handle.slot, fade); }

  bool refuse = false;
  std::vector<SfxPlay> plays;
  std::vector<std::string> preloaded;
  std::vector<std::pair<int, double>> volumes;
  std::vector<std::pair<int, double>> stops;
};

struct MusicStart {
  std::string id;
  double fade = 0;
  double volume = 0;
  bool loop = false;
};

class RecordingMusicBackend final : public MusicBackend {
 public:
  void start(const AudioEntry& entry, double fade, double volume, Started done) override {
    starts.push_back({entry.id, fade, volume, entry.loop});
    // Slots count from 1: the first start gets 1, the second 2. A held start already has its
    // voice, but its callback has not been told.
    const MusicVoice voice{VoiceHandle{.slot = static_cast<std::int32_t>(starts.size()), .generation = 1}, nullptr};
    if (holdStarts) {
      held.emplace_back(voice, std::move(done));
      return;
    }
    if (done) done(voice);
  }
  void stop(const MusicVoice& voice, double fade, std::function<void()> done) override {
    stops.emplace_back(voice.handle.slot, fade);
    // The stop is reported finished at once, however long the fade.
    if (done) done();
  }
  void fadeVolume(const MusicVoice& voice, double seconds, double target) override {
    fades.push_back({voice.handle.slot, seconds, target});
  }
  void setVolume(const MusicVoice& voice, double volume) override { volumes.emplace_back(voice.handle.slot, volume); }
  void setPaused(const MusicVoice& voice, bool paused) override { pauses.emplace_back(voice.handle.slot, paused); }

  void completeHeld() {
    // The list is emptied before any callback runs, because a callback may start another track,
    // and that would append to held during the loop. Such a start waits for the next completeHeld.
    auto pending = std::exchange(held, {});
    for (auto& [voice, done] : pending) {
      if (done) done(voice);
    }
  }
  [[nodiscard]] std::string lastStarted() const { return starts.empty() ? "" : starts.back().id; }

  bool holdStarts = false;
  std::vector<MusicStart> starts;
  // Starts waiting for completeHeld, each with the callback that is to receive its voice.
  std::vector<std::pair<MusicVoice, Started>> held;
  std::vector<std::pair<int, double>> stops;
  struct Fade {
    int slot;
    double seconds, target;
  };
  std::vector<Fade> fades;
  std::vector<std::pair<int, double>> volumes;
  std::vector<std::pair<int, bool>> pauses;
};

// A clock the test moves and timers that fire when it passes them.
class ManualTime {
 public:
  double now = 0;
  std::function<std::function<void()>(double, std::function<void()>)> timers() {
    // The returned function keeps a pointer to this clock, so the clock must outlive whoever holds
    // it and must not be moved.
    return [this](double ms, std::function<void()> action) {
      // An index stays right when the vector grows, and entries are never erased. Cancelling
      // clears a flag, which does nothing to a timer that has already fired.
      const std::size_t id = _timers.size();
      _timers.push_back({now + ms, std::move(action), true});
      return [this, id] { _timers[id].live = false; };
    };
  }
  void advance(double ms) {
    const double target = now + ms;
    for (bool fired = true; fired;) {
      fired = false;
      for (auto& timer : _timers) {
        if (timer.live && timer.at <= target) {
          // Cleared before the action runs, or the next scan would fire the same timer again.
          timer.live = false;
          // The action sees the time it was due, not the target. With now at 0, a timer due at 100
          // inside advance(500) runs at 100; max keeps the clock from going backwards.
          now = std::max(now, timer.at);
          timer.action();
          fired = true;
          // The action may have added timers and so moved the vector's contents, so the scan
          // starts over. A timer added this way also fires in this advance if it is due by the
          // target.
          break;
        }
      }
    }
    now = target;
  }

 private:
  struct Timer {
    double at;
    std::function<void()> action;
    bool live;
  };
  std::vector<Timer> _timers;
};

}  // namespace quill::audio::testing
