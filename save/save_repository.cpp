#include "save/save_repository.h"

#include <algorithm>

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

}  // namespace

SaveRepository::SaveRepository(Preferences& preferences, SecureStorage& secure, HotbarLocalStore* hotbars, Clock clock)
    : _preferences(preferences), _secure(secure), _hotbars(hotbars), _clock(std::move(clock)) {
  if (!_clock) _clock = utcNow;
}

SaveRepository::~SaveRepository() {
  *_alive = false;
}

void SaveRepository::withKey(std::function<void(const Bytes*, SaveError)> use) {
  if (_key) return use(&*_key, std::nullopt);
  if (_keyFault) return use(nullptr, _keyFault);
  _waiting.push_back(std::move(use));
  if (_loading) return;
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
    if (!decoded || decoded->size() != SaveCipher::kKeyBytes) return keyLoaded(std::nullopt, kDamagedKey, true);
    keyLoaded(*decoded, std::nullopt, true);
  });
}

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

void SaveRepository::keyLoaded(std::optional<Bytes> key, SaveError error, bool remember) {
  _loading = false;
  if (key) _key = std::move(key);
  if (error && remember) _keyFault = error;
  auto waiting = std::move(_waiting);
  _waiting.clear();
  for (auto& use : waiting) use(_key ? &*_key : nullptr, _key ? std::nullopt : error);
}

std::string SaveRepository::_encodeSave(const Bytes& key, const CharacterSave& save) const {
  const std::string plain = save.toJson().dump();
  SheetJson envelope = SheetJson::object();
  envelope["version"] = 2;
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
  withKey([this, done = std::move(done)](const Bytes* key, SaveError error) {
    if (key == nullptr) return done(std::nullopt, error);
    if (!_preferences.containsKey(kSaveIndexKey)) return done(SaveListing{}, std::nullopt);
    SaveListing listing;
    std::vector<std::string> dropped;
    for (const std::string& id : indexOf(_preferences)) {
      if (isServerCharacterId(id)) {
        _preferences.remove(_saveKey(id));
        dropped.push_back(id);
        continue;
      }
      const auto entry = _preferences.getString(_saveKey(id));
      if (!entry) continue;
      if (auto save = _decodeSave(*key, id, *entry)) {
        listing.saves.push_back(std::move(*save));
      } else {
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
    std::stable_sort(listing.saves.begin(), listing.saves.end(),
                     [](const CharacterSave& a, const CharacterSave& b) { return a.lastPlayedAt > b.lastPlayedAt; });
    done(std::move(listing), std::nullopt);
  });
}

void SaveRepository::upsertSave(const CharacterSave& save, std::function<void(SaveError)> done) {
  if (isServerCharacterId(save.id)) return done(std::nullopt);
  withKey([this, save, done = std::move(done)](const Bytes* key, SaveError error) {
    if (key == nullptr) return done(error);
    std::string envelope;
    try {
      envelope = _encodeSave(*key, save);
    } catch (const std::exception& sealError) {
      return done(std::string(sealError.what()));
    }
    std::vector<std::string> index = indexOf(_preferences);
    if (std::find(index.begin(), index.end(), save.id) == index.end()) {
      index.push_back(save.id);
      _preferences.setStringList(kSaveIndexKey, index);
    }
    _preferences.setString(_saveKey(save.id), envelope);
    _preferences.flush();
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
  upsertSave(save, [save, done = std::move(done)](SaveError error) {
    if (error) return done(std::nullopt, error);
    done(save, std::nullopt);
  });
}

void SaveRepository::deleteSave(const std::string& id, std::function<void(SaveError)> done) {
  std::vector<std::string> index = indexOf(_preferences);
  if (const auto it = std::find(index.begin(), index.end(), id); it != index.end()) index.erase(it);
  _preferences.setStringList(kSaveIndexKey, index);
  _preferences.remove(_saveKey(id));
  if (_hotbars != nullptr) _hotbars->remove(id);
  _preferences.flush();
  done(std::nullopt);
}

}  // namespace quill::client
