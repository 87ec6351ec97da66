#pragma once
// The encrypted store of solo characters: each `CharacterSave` is one entry
// "save_v1_" + id of the preferences store, sealed with AES-256-GCM under
// the installation's key (kept in secure storage), with the save id as
// associated data so an entry copied under another id does not open. An
// index "save_index_v1" lists the stored ids in first-stored order.
//
// Nothing is ever lost silently: a key that cannot be read is reported and
// kept, never replaced (that would make every save unreadable), and an entry
// that does not open is named in the listing and left untouched.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "save/character_save.h"
#include "save/save_cipher.h"

namespace quill::client {

class Preferences;
class SecureStorage;
class HotbarLocalStore;
struct CreateCharacterDraft;

inline constexpr const char* kSaveIndexKey = "save_index_v1";
inline constexpr const char* kSaveKeyName = "local_save_encryption_key_v2";

struct SaveListing {
  // Most recently played first.
  std::vector<CharacterSave> saves;
  // Entries that did not open or parse; kept in storage as they are.
  std::vector<std::string> unreadableIds;
};

using SaveError = std::optional<std::string>;

class SaveRepository {
 public:
  using Clock = std::function<sim::Timestamp()>;
  SaveRepository(Preferences& preferences, SecureStorage& secure, HotbarLocalStore* hotbars = nullptr,
                 Clock clock = nullptr);
  ~SaveRepository();

  [[nodiscard]] static bool isServerCharacterId(std::string_view id) { return id.substr(0, 4) == "chr-"; }

  // The listing, or the error that kept the key from loading.
  void listSaves(std::function<void(std::optional<SaveListing>, SaveError)> done);
  // Nothing happens for a server character id.
  void upsertSave(const CharacterSave& save, std::function<void(SaveError)> done);

  // From now on `upsertSaveInBackground` seals and writes on a thread of its
  // own, through a handle `open` makes there on the same store, so a save in
  // play never holds up a frame; `post` hands a task back to this thread.
  using Post = std::function<void(std::function<void()>)>;
  void writeInBackground(std::function<std::unique_ptr<Preferences>()> open, Post post);
  // As upsertSave, with other entries of the store written in the same
  // flush, but on the background thread when there is one; `done` runs on
  // this thread once the save is flushed (or has failed).
  // Writes keep the order they were asked in; every other call of the
  // repository waits for the writes in flight first, so it never reads or
  // writes behind one.
  using Entries = std::vector<std::pair<std::string, std::string>>;
  void upsertSaveInBackground(const CharacterSave& save, Entries alongside, std::function<void(SaveError)> done);
  // Waits for the writes in flight, then runs their callbacks.
  void finishWrites();
  // Checks the typed name first: its refusal is the error, and nothing is stored.
  void createSave(const CreateCharacterDraft& draft, std::function<void(std::optional<CharacterSave>, SaveError)> done);
  void deleteSave(const std::string& id, std::function<void(SaveError)> done);

  [[nodiscard]] static std::string _saveKey(const std::string& id) { return "save_v1_" + id; }
  // Envelope text {"version":2,"ciphertext":...}; throws when sealing fails.
  [[nodiscard]] std::string _encodeSave(const Bytes& key, const CharacterSave& save) const;
  [[nodiscard]] static std::optional<CharacterSave> _decodeSave(const Bytes& key, const std::string& id,
                                                                const std::string& envelope);

 private:
  void withKey(std::function<void(const Bytes*, SaveError)> use);
  void keyLoaded(std::optional<Bytes> key, SaveError error, bool remember);
  void makeKey();
  class Writer;

  Preferences& _preferences;
  SecureStorage& _secure;
  HotbarLocalStore* _hotbars;
  Clock _clock;
  std::optional<Bytes> _key;
  SaveError _keyFault;
  bool _loading = false;
  std::vector<std::function<void(const Bytes*, SaveError)>> _waiting;
  std::shared_ptr<Writer> _writer;
  // Callbacks of the secure storage may arrive after the repository is gone.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace quill::client
