/*
 * Keeps local characters as encrypted JSON envelopes in the preferences, beside an index of their
 * ids, under one key held in secure storage. Operations that need the key go through withKey(),
 * which answers at once or parks them until a single load settles. Saves are written directly, or
 * by a Writer thread with its own handle on the store, whose callbacks return to the owner's
 * thread. Listing, saving directly and deleting first wait for queued writes, so they act on the
 * latest state.
 */
#include "save/save_repository.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "client/core/preferences.h"
#include "client/core/secure_storage.h"
#include "save/character_name.h"
#include "save/hotbar_local_store.h"
#include "save/starting_weapon.h"

namespace quill::client {
namespace {

constexpr const char* kDamagedKey =
    "The save key in secure storage cannot be read. Your saves are kept unchanged; restore the key to open them.";

std::vector<std::string> indexOf(const Preferences& preferences) {
  return preferences.getStringList(kSaveIndexKey).value_or(std::vector<std::string>{});
}

// Puts a sealed save in the store with the entries that go with it and
// flushes them; the index gains its id.
void store(Preferences& preferences, const std::string& id, const std::string& envelope,
           const SaveRepository::Entries& alongside = {}) {
  for (const auto& [key, value] : alongside) preferences.setString(key, value);
  std::vector<std::string> index = indexOf(preferences);
  if (std::find(index.begin(), index.end(), id) == index.end()) {
    index.push_back(id);
    preferences.setStringList(kSaveIndexKey, index);
  }
  preferences.setString(SaveRepository::_saveKey(id), envelope);
  preferences.flush();
}

}  // namespace

// One thread that runs the writes in the order they came, each through the
// thread's own handle on the store, and hands each outcome back.
class SaveRepository::Writer : public std::enable_shared_from_this<Writer> {
 public:
  using Job = std::function<SaveError(Preferences&)>;
  Writer(std::function<std::unique_ptr<Preferences>()> open, Post post) : _post(std::move(post)) {
    _thread = std::thread([this, open = std::move(open)] { run(open); });
  }
  // Jobs still queued are run before the thread ends, but the destructor does not run their
  // callbacks; the repository therefore calls finishWrites() before it lets a writer go.
  ~Writer() {
    {
      std::lock_guard lock(_mutex);
      _stopping = true;
    }
    _wake.notify_all();
    _thread.join();
  }

  void add(Job job, std::function<void(SaveError)> done) {
    {
      std::lock_guard lock(_mutex);
      _queue.push_back({std::move(job), std::move(done)});
    }
    _wake.notify_all();
  }

  // On the owner's thread: waits until every write is done, then runs the callbacks.
  void finish() {
    {
      std::unique_lock lock(_mutex);
      // An empty queue alone is not enough: a job being run has already left it, and _busy stands
      // for that one.
      _idle.wait(lock, [this] { return _queue.empty() && !_busy; });
    }
    collect();
  }

  // On the owner's thread: the callbacks of the writes that are done, in order.
  void collect() {
    std::vector<std::pair<std::function<void(SaveError)>, SaveError>> finished;
    {
      std::lock_guard lock(_mutex);
      // Taken out under the lock and called without it, since a callback may queue another write
      // and add() locks the same mutex.
      finished.swap(_finished);
    }
    for (auto& [done, error] : finished) {
      if (done) done(error);
    }
  }

 private:
  struct Queued {
    Job job;
    std::function<void(SaveError)> done;
  };

  void run(const std::function<std::unique_ptr<Preferences>()>& open) {
    std::unique_ptr<Preferences> preferences = open ? open() : nullptr;
    std::unique_lock lock(_mutex);
    for (;;) {
      _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
      if (_queue.empty()) break;
      Queued next = std::move(_queue.front());
      _queue.pop_front();
      _busy = true;
      lock.unlock();
      SaveError error;
      if (preferences == nullptr) {
        // Each job is still answered, so finish() does not wait for ever and callers learn that
        // the save was not stored.
        error = "The save store could not be opened.";
      } else {
        try {
          error = next.job(*preferences);
        } catch (const std::exception& failure) {
          // The failure becomes the job's error, since an exception leaving the thread function
          // would end the program.
          error = std::string(failure.what());
        }
      }
      lock.lock();
      _busy = false;
      // Recorded before the idle signal and under the same lock, so finish() finds the outcome
      // when it wakes.
      _finished.emplace_back(std::move(next.done), std::move(error));
      if (_queue.empty()) _idle.notify_all();
      // The callbacks run on the owner's thread, if the writer is still there.
      _post([weak = weak_from_this()] {
        if (const auto writer = weak.lock()) writer->collect();
      });
    }
  }

  // Called while _mutex is held, so it has to queue its task; run inline, collect() would lock the
  // same mutex again.
  Post _post;
  std::mutex _mutex;
  std::condition_variable _wake;
  std::condition_variable _idle;
  std::deque<Queued> _queue;
  std::vector<std::pair<std::function<void(SaveError)>, SaveError>> _finished;
  bool _busy = false;
  bool _stopping = false;
  std::thread _thread;
};

SaveRepository::SaveRepository(Preferences& preferences, SecureStorage& secure, HotbarLocalStore* hotbars, Clock clock)
    : _preferences(preferences), _secure(secure), _hotbars(hotbars), _clock(std::move(clock)) {
  if (!_clock) _clock = utcNow;
}

// Callbacks of finished writes may still use the repository, so they run before anything is torn
// down. Replies from secure storage that come later check a weak pointer to _alive before they
// touch a member.
SaveRepository::~SaveRepository() {
  finishWrites();
  _writer.reset();
  *_alive = false;
}

void SaveRepository::writeInBackground(std::function<std::unique_ptr<Preferences>()> open, Post post) {
  finishWrites();
  _writer = open && post ? std::make_shared<Writer>(std::move(open), std::move(post)) : nullptr;
}

void SaveRepository::finishWrites() {
  if (_writer) _writer->finish();
}

void SaveRepository::upsertSaveInBackground(const CharacterSave& save, Entries alongside,
                                            std::function<void(SaveError)> done) {
  const auto inForeground = [this](const CharacterSave& save, const Entries& alongside,
                                   std::function<void(SaveError)> done) {
    for (const auto& [key, value] : alongside) _preferences.setString(key, value);
    upsertSave(save, std::move(done));
  };
  if (!_writer || isServerCharacterId(save.id)) return inForeground(save, alongside, std::move(done));
  withKey([this, save, alongside = std::move(alongside), done = std::move(done), inForeground](
              const Bytes* key, SaveError error) mutable {
    if (key == nullptr) return done(error);
    // The writer may have been replaced or dropped while the key was loading.
    if (!_writer) return inForeground(save, alongside, std::move(done));
    // The thread works on copies: the save as it stood, its entries, and the key.
    _writer->add(
        [this, key = *key, save = std::move(save), alongside = std::move(alongside)](Preferences& preferences) {
          // Serialising and sealing happen on the writer's thread: _encodeSave() reads only its
          // arguments, and a failure it throws is caught in run().
          store(preferences, save.id, _encodeSave(key, save), alongside);
          return SaveError();
        },
        std::move(done));
  });
}

// Calls use with the key or with an error, either before returning or later when the load settles,
// so callers capture by value what they still need then.
void SaveRepository::withKey(std::function<void(const Bytes*, SaveError)> use) {
  if (_key) return use(&*_key, std::nullopt);
  if (_keyFault) return use(nullptr, _keyFault);
  _waiting.push_back(std::move(use));
  if (_loading) return;
  // Set before read(), so that an answer given from inside that call works too: keyLoaded() clears
  // the flag, and setting it afterwards would block later loads.
  _loading = true;
  std::weak_ptr<bool> alive = _alive;
  _secure.read(kSaveKeyName, [this, alive](std::optional<std::string> value, std::optional<std::string> error) {
    if (alive.expired()) return;
    if (error) {
      // The platform store could not be read: the key may well exist, so no
      // new one is made. The next operation tries again.
      return keyLoaded(std::nullopt, "Secure storage is unavailable: " + *error, false);
    }
    if (!value) {
      // Earlier installations kept the key in the preferences; move it.
      if (auto legacy = _preferences.getString(kSaveKeyName)) {
        const std::string moved = *legacy;
        // The copy in the preferences goes only after the secure write has succeeded, so a failure
        // between the two steps still leaves the key in one of them.
        _secure.write(kSaveKeyName, moved, [this, alive, moved](std::optional<std::string> writeError) {
          if (alive.expired()) return;
          if (writeError) return keyLoaded(std::nullopt, "Secure storage is unavailable: " + *writeError, false);
          _preferences.remove(kSaveKeyName);
          _preferences.flush();
          const auto decoded = base64UrlDecode(moved);
          if (!decoded || decoded->size() != SaveCipher::kKeyBytes) return keyLoaded(std::nullopt, kDamagedKey, true);
          keyLoaded(*decoded, std::nullopt, true);
        });
        return;
      }
      return makeKey();
    }
    const auto decoded = base64UrlDecode(*value);
    // A damaged key is not replaced, because saves sealed with the old one would not open under a
    // new one. The fault is remembered, so later calls fail without another read.
    if (!decoded || decoded->size() != SaveCipher::kKeyBytes) return keyLoaded(std::nullopt, kDamagedKey, true);
    keyLoaded(*decoded, std::nullopt, true);
  });
}

// Reached only when neither secure storage nor the preferences hold a key. The new key is used
// only once it has been written, as a save sealed with an unstored key could not be opened after a
// restart.
void SaveRepository::makeKey() {
  Bytes fresh;
  try {
    fresh = SaveCipher::randomBytes(SaveCipher::kKeyBytes);
  } catch (const std::exception& error) {
    return keyLoaded(std::nullopt, std::string(error.what()), false);
  }
  std::weak_ptr<bool> alive = _alive;
  _secure.write(kSaveKeyName, base64UrlEncode(fresh), [this, alive, fresh](std::optional<std::string> error) {
    if (alive.expired()) return;
    if (error) return keyLoaded(std::nullopt, "Secure storage is unavailable: " + *error, false);
    keyLoaded(fresh, std::nullopt, true);
  });
}

// Settles a load for all waiting operations. With remember false the error goes to those waiting
// now and is not kept: two waiting saves both fail, and the next call reads secure storage again.
void SaveRepository::keyLoaded(std::optional<Bytes> key, SaveError error, bool remember) {
  _loading = false;
  if (key) _key = std::move(key);
  if (error && remember) _keyFault = error;
  // Moved out first, as a callback may call withKey() again and add to _waiting.
  auto waiting = std::move(_waiting);
  _waiting.clear();
  for (auto& use : waiting) use(_key ? &*_key : nullptr, _key ? std::nullopt : error);
}

std::string SaveRepository::_encodeSave(const Bytes& key, const CharacterSave& save) const {
  const std::string plain = save.toJson().dump();
  SheetJson envelope = SheetJson::object();
  envelope["version"] = 2;
  // The id is bound in as associated data, so an envelope copied under another character's id does
  // not open.
  envelope["ciphertext"] = base64UrlEncode(SaveCipher::seal(key, plain, save.id));
  return envelope.dump();
}

std::optional<CharacterSave> SaveRepository::_decodeSave(const Bytes& key, const std::string& id,
                                                         const std::string& text) {
  const SheetJson envelope = SheetJson::parse(text, nullptr, false);
  if (envelope.is_discarded() || !envelope.is_object()) return std::nullopt;
  const auto version = envelope.find("version");
  const auto cipher = envelope.find("ciphertext");
  if (version == envelope.end() || !version->is_number_integer() || version->get<std::int64_t>() != 2) {
    return std::nullopt;
  }
  if (cipher == envelope.end() || !cipher->is_string()) return std::nullopt;
  const auto sealed = base64UrlDecode(cipher->get<std::string>());
  if (!sealed || sealed->size() < SaveCipher::kNonceBytes + SaveCipher::kTagBytes) return std::nullopt;
  const auto plain = SaveCipher::open(key, *sealed, id);
  if (!plain) return std::nullopt;
  const SheetJson record = SheetJson::parse(*plain, nullptr, false);
  if (record.is_discarded() || !record.is_object()) return std::nullopt;
  try {
    CharacterSave save = CharacterSave::fromJson(record);
    if (save.id != id) return std::nullopt;
    return save;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void SaveRepository::listSaves(std::function<void(std::optional<SaveListing>, SaveError)> done) {
  finishWrites();
  withKey([this, done = std::move(done)](const Bytes* key, SaveError error) {
    if (key == nullptr) return done(std::nullopt, error);
    if (!_preferences.containsKey(kSaveIndexKey)) return done(SaveListing{}, std::nullopt);
    SaveListing listing;
    std::vector<std::string> dropped;
    for (const std::string& id : indexOf(_preferences)) {
      if (isServerCharacterId(id)) {
        // Server characters are not kept here, so a stored one is removed, and its id leaves the
        // index after the loop.
        _preferences.remove(_saveKey(id));
        dropped.push_back(id);
        continue;
      }
      const auto entry = _preferences.getString(_saveKey(id));
      if (!entry) continue;
      if (auto save = _decodeSave(*key, id, *entry)) {
        listing.saves.push_back(std::move(*save));
      } else {
        // Only reported: the text stays in the store and can be opened once the right key is back.
        listing.unreadableIds.push_back(id);
      }
    }
    if (!dropped.empty()) {
      // Read again: only the dropped ids go, whatever else changed meanwhile.
      std::vector<std::string> index = indexOf(_preferences);
      std::erase_if(
          index, [&](const std::string& id) { return std::find(dropped.begin(), dropped.end(), id) != dropped.end(); });
      _preferences.setStringList(kSaveIndexKey, index);
      _preferences.flush();
    }
    // Most recently played first; equal times keep the order of the index.
    std::stable_sort(listing.saves.begin(), listing.saves.end(),
                     [](const CharacterSave& a, const CharacterSave& b) { return a.lastPlayedAt > b.lastPlayedAt; });
    done(std::move(listing), std::nullopt);
  });
}

void SaveRepository::upsertSave(const CharacterSave& save, std::function<void(SaveError)> done) {
  if (isServerCharacterId(save.id)) return done(std::nullopt);
  // An older queued version of this save would otherwise be written after this one.
  finishWrites();
  withKey([this, save, done = std::move(done)](const Bytes* key, SaveError error) {
    if (key == nullptr) return done(error);
    std::string envelope;
    try {
      // Sealed before the store is touched, so a failure leaves the previous save in place.
      envelope = _encodeSave(*key, save);
    } catch (const std::exception& sealError) {
      return done(std::string(sealError.what()));
    }
    store(_preferences, save.id, envelope);
    done(std::nullopt);
  });
}

void SaveRepository::createSave(const CreateCharacterDraft& draft,
                                std::function<void(std::optional<CharacterSave>, SaveError)> done) {
  const CharacterNameParse parsed = CharacterName::parse(draft.name);
  if (!parsed.name) return done(std::nullopt, parsed.error.value_or("invalid name"));
  CharacterSave save = CharacterSave::createNew(*parsed.name, draft.appearance(),
                                                {.difficulty = draft.difficulty,
                                                 .dropRateMultiplier = draft.dropRateMultiplier,
                                                 .startingWeaponIndex = draft.startingWeaponIndex,
                                                 .xpMultiplier = draft.xpMultiplier},
                                                _clock());
  // The new character is handed out only after it was stored.
  upsertSave(save, [save, done = std::move(done)](SaveError error) {
    if (error) return done(std::nullopt, error);
    done(save, std::nullopt);
  });
}

void SaveRepository::deleteSave(const std::string& id, std::function<void(SaveError)> done) {
  // A queued write finishing later would bring the deleted save back. No key is needed here, so
  // unreadable saves can be deleted too.
  finishWrites();
  std::vector<std::string> index = indexOf(_preferences);
  if (const auto it = std::find(index.begin(), index.end(), id); it != index.end()) index.erase(it);
  _preferences.setStringList(kSaveIndexKey, index);
  _preferences.remove(_saveKey(id));
  if (_hotbars != nullptr) _hotbars->remove(id);
  _preferences.flush();
  done(std::nullopt);
}

}  // namespace quill::client
