#pragma once
// Which character is being played and since when. The character screens
// start a session before they open the game view and clear it when the view
// closes; the game view restores its hero from the session's save and hands
// the hero back to `persist` when the player leaves.
#include <functional>
#include <optional>

#include "save/character_save.h"
#include "save/hotbar_local_store.h"

namespace quill::sim {
class HeadlessActor;
class HeadlessDungeonState;
}  // namespace quill::sim

namespace quill::client {

class SaveRepository;

class SaveSession {
 public:
  using Clock = std::function<sim::Timestamp()>;
  SaveSession(SaveRepository& repository, HotbarLocalStore& hotbars, ServerPlaySession& serverPlay,
              Clock clock = nullptr);

  // A local session: the stored hotbar is loaded into the sheet and the save
  // is written back once (its last played time is now).
  void start(CharacterSave save, std::function<void(std::optional<std::string> error)> done);
  // Online and co-op play: nothing is written to the local store.
  void startRemote(CharacterSave save);
  void loadLocalHotbar();
  [[nodiscard]] std::int64_t currentPlayTimeSeconds() const;
  // Ends the session; the hooks of its world go with it.
  void clear();

  // Captures the hero into the save and writes it where it belongs: the
  // encrypted store in solo play, only the device's hotbar otherwise. Calls
  // run one after another, and a failure never blocks the next. In the
  // background (the autosave, leaving) the store is sealed and written on the
  // repository's own thread when it has one; `now` is on the store when the
  // call returns (a stash move, written with its bag before the next).
  enum class Write { inBackground, now };
  void persist(const sim::HeadlessActor& hero, std::function<void(std::optional<std::string> error)> done = nullptr,
               Write when = Write::inBackground);

  // The local world's monsters and spawn cooldowns in the sheet's form,
  // installed by the game view at every world load; none when it has nothing
  // to say (the view is gone), and the save keeps what it holds.
  std::function<std::optional<SheetJson>()> captureMonsterWorld;
  // The local world whose open dungeon instance a solo save records, and the
  // seconds left on that instance's timer; both installed by the game view at
  // every world load. A world that is gone (none) leaves the save's record.
  std::function<const sim::HeadlessDungeonState*()> localWorld;
  std::function<std::optional<double>()> captureDungeonTimeoutRemaining;

  std::optional<CharacterSave> currentSave;
  std::optional<sim::Timestamp> sessionStartedAt;
  std::int64_t playTimeAtStart = 0;
  bool localHotbarLoaded = false;

  // Tests look inside through these.
  [[nodiscard]] bool hasSave() const { return currentSave.has_value(); }

 private:
  SaveRepository& _repository;
  HotbarLocalStore& _hotbars;
  ServerPlaySession& _serverPlay;
  Clock _clock;
};

}  // namespace quill::client
