/*
 * Keeps the device's friends and its own code in memory and writes them to the preferences as
 * text, the list as a JSON array. `load` reads both, makes a code where none is usable and carries
 * the older list forward. The methods that change the list load it first, edit `_entries`, and end
 * in `sortAndPersist`, which sorts, saves and then tells the listeners. Relay, server and
 * name-only entries share the one list and are told apart by `source`.
 */
#include "net/friends_repository.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <QString>
#include <random>
#include <stdexcept>

#include "client/core/preferences.h"
#include <nlohmann/json.hpp>

#include "sim/protocol/wire_json.h"

namespace quill::client {
namespace {

using sim::wire::Json;

constexpr char kCodeAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";
constexpr std::size_t kCodeLetters = sizeof(kCodeAlphabet) - 1;
constexpr std::size_t kMaxNameLength = 24;

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Text of nothing but blanks ends here; `substr` would throw on a start of npos.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Throws on what does not read; the caller stops there.
FriendEntry entryFromJson(const Json& j) {
  if (!j.is_object()) throw std::runtime_error("not an object");
  const auto id = j.find("id");
  const auto name = j.find("displayName");
  if (id == j.end() || !id->is_string() || name == j.end() || !name->is_string()) {
    throw std::runtime_error("entry without id or name");
  }
  FriendEntry e{.id = id->get<std::string>(), .displayName = name->get<std::string>()};
  const auto code = j.find("friendCode");
  // A null code counts as absent. One that is present but not a string leaves `friendCode` empty,
  // which the choice of source below treats the same way.
  const bool hasCode = code != j.end() && !code->is_null();
  if (hasCode && code->is_string()) e.friendCode = code->get<std::string>();
  if (const auto added = j.find("addedAtMs"); added != j.end() && !added->is_null()) {
    if (!added->is_number_integer()) throw std::runtime_error("addedAtMs is not a whole number");
    e.addedAtMs = added->get<std::int64_t>();
  }
  const auto source = j.find("source");
  const std::string sourceName = source != j.end() && source->is_string() ? source->get<std::string>() : "";
  // A server entry keeps its source even without a code. For the rest the code decides: an unknown
  // or missing source reads as relay with a code and as name-only without one.
  if (sourceName == "mmo") {
    e.source = sim::SocialFriendSource::mmo;
  } else if (sourceName == "legacyNameOnly" || !hasCode || e.friendCode.empty()) {
    e.source = sim::SocialFriendSource::legacyNameOnly;
  } else {
    e.source = sim::SocialFriendSource::relay;
  }
  return e;
}

// The keys and source names must stay those `entryFromJson` looks for, or saved friends would read
// back differently.
Json entryToJson(const FriendEntry& e) {
  return Json{{"id", e.id},
              {"displayName", e.displayName},
              {"friendCode", e.friendCode},
              {"addedAtMs", e.addedAtMs},
              {"source", sim::socialFriendSourceName(e.source)}};
}

}  // namespace

// "kx-ab cd" becomes "KX-AB CD", loses the prefix, then the blank, and gives "ABCD". "kxabcd" has
// six characters left and loses its "KX" at the end, while "KXAB" has only four and stays whole.
std::string normalizeFriendCode(const std::string& text) {
  std::string upper;
  for (const char ch : trimmed(text)) upper += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
  if (upper.starts_with("KX-")) upper.erase(0, 3);
  std::string code;
  for (const char ch : upper) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) code += ch;
  }
  // The prefix typed without its dash, straight into the four letters.
  if (code.size() == 6 && code.starts_with("KX")) code.erase(0, 2);
  return code;
}

FriendsRepository::FriendsRepository(Preferences& preferences, std::function<std::uint32_t()> random,
                                     std::function<std::int64_t()> nowMs)
    : _preferences(preferences), _random(std::move(random)), _nowMs(std::move(nowMs)) {
  if (!_random) {
    // The engine sits behind a shared pointer because a lambda's captured copies are const and
    // drawing changes the engine. Copies of the function also share one sequence.
    _random = [engine = std::make_shared<std::mt19937>(std::random_device{}())] {
      return static_cast<std::uint32_t>((*engine)());
    };
  }
  if (!_nowMs) {
    _nowMs = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
}

std::string FriendsRepository::generateFriendCode() {
  std::string code;
  // The remainder keeps the index within the alphabet: a draw of 25 gives 1, the letter B.
  for (int i = 0; i < 4; ++i) code += kCodeAlphabet[_random() % kCodeLetters];
  return code;
}

// Changing the list before loading it would let the next save overwrite the stored friends.
void FriendsRepository::ensureLoaded() {
  if (!_loaded) load();
}

void FriendsRepository::load() {
  const std::optional<std::string> stored = _preferences.getString(kFriendsMyCodeKey);
  const std::string code = stored ? normalizeFriendCode(*stored) : std::string();
  // An absent code normalizes to nothing, so it is replaced here just like one of the wrong
  // length. The other branch can therefore rely on `stored` having a value.
  if (code.size() != 4) {
    _myCode = generateFriendCode();
    _preferences.setString(kFriendsMyCodeKey, *_myCode);
  } else {
    _myCode = code;
    if (*stored != code) _preferences.setString(kFriendsMyCodeKey, code);
  }

  _entries.clear();
  const std::optional<std::string> legacy = _preferences.getString(kFriendsListLegacyKey);
  // The newer key wins as soon as it exists, even with an empty list, so friends removed since do
  // not return from the old one.
  const std::optional<std::string> text =
      _preferences.containsKey(kFriendsListKey) ? _preferences.getString(kFriendsListKey) : legacy;
  bool changed = false;
  if (text && !text->empty()) {
    // A damaged list is read as far as it goes: a friend lost to a bad
    // neighbour would be a friend lost for good at the next save.
    try {
      const Json list = Json::parse(*text);
      if (!list.is_array()) throw std::runtime_error("not a list");
      for (const Json& element : list) {
        FriendEntry e = entryFromJson(element);
        if (e.friendCode.empty() && e.source != sim::SocialFriendSource::mmo) {
          e.source = sim::SocialFriendSource::legacyNameOnly;
        }
        const std::string normal = normalizeFriendCode(e.friendCode);
        // Only codes that come to four characters are rewritten. An eight-character code with a
        // dash in it stays as stored.
        if (normal != e.friendCode && normal.size() == 4) {
          e.friendCode = normal;
          changed = true;
        }
        _entries.push_back(std::move(e));
      }
    } catch (const std::exception&) {
    }
  }
  std::stable_sort(_entries.begin(), _entries.end(),
                   [](const FriendEntry& a, const FriendEntry& b) { return a.displayName < b.displayName; });
  // The old list is copied forward once (and an empty list written where
  // there was none), never deleted.
  if (changed || text == legacy) {
    Json list = Json::array();
    for (const FriendEntry& e : _entries) list.push_back(entryToJson(e));
    _preferences.setString(kFriendsListKey, list.dump());
    _preferences.flush();
  }
  // Set before the listeners run, so that one calling `ensureLoaded` does not start a second load.
  _loaded = true;
  notifyListeners();
}

void FriendsRepository::sortAndPersist() {
  // Names compare byte by byte, so "Zed" sorts before "amy"; equal names keep their order.
  std::stable_sort(_entries.begin(), _entries.end(),
                   [](const FriendEntry& a, const FriendEntry& b) { return a.displayName < b.displayName; });
  Json list = Json::array();
  for (const FriendEntry& e : _entries) list.push_back(entryToJson(e));
  _preferences.setString(kFriendsListKey, list.dump());
  _preferences.flush();
  notifyListeners();
}

// The checks run on the trimmed name and normalized code, and the first failure is returned with
// the list unchanged. " Ann " with "kx-abcd" is stored as "Ann", "ABCD", under the id "code_ABCD".
std::optional<std::string> FriendsRepository::addVerifiedFriend(const std::string& name, const std::string& code) {
  ensureLoaded();
  const std::string trimmedName = trimmed(name);
  const std::string normal = normalizeFriendCode(code);
  if (trimmedName.empty()) return std::string("Missing friend name");
  // QString counts UTF-16 units rather than bytes, so accented letters do not use up the limit
  // twice as fast.
  if (QString::fromStdString(trimmedName).size() > static_cast<qsizetype>(kMaxNameLength)) {
    return std::string("Name is too long");
  }
  if (normal.size() != 4) return std::string("Friend code must be 4 letters");
  if (_myCode && normal == *_myCode) return std::string("That is your own friend code");
  const std::string id = "code_" + normal;
  for (const FriendEntry& e : _entries) {
    // Comparing the code as well as the id also catches a friend held under another id, such as a
    // server account.
    if (e.id == id || e.friendCode == normal) return std::string("Already on your friends list");
  }
  _entries.push_back(FriendEntry{.id = id,
                                 .displayName = trimmedName,
                                 .friendCode = normal,
                                 .addedAtMs = _nowMs(),
                                 .source = sim::SocialFriendSource::relay});
  sortAndPersist();
  return std::nullopt;
}

// An unknown id removes nothing, but the list is still saved and announced.
void FriendsRepository::removeLocalEntry(const std::string& id) {
  ensureLoaded();
  std::erase_if(_entries, [&](const FriendEntry& e) { return e.id == id; });
  sortAndPersist();
}

void FriendsRepository::applyAuthoritativeSnapshot(const sim::SocialSnapshot& snapshot) {
  ensureLoaded();
  // Server entries go first, so a friendship the snapshot no longer lists disappears; an empty
  // snapshot removes them all.
  std::erase_if(_entries, [](const FriendEntry& e) { return e.source == sim::SocialFriendSource::mmo; });
  for (const sim::SocialFriend& f : snapshot.friends) {
    if (f.source == sim::SocialFriendSource::legacyNameOnly) continue;
    _entries.push_back(FriendEntry{.id = f.accountId,
                                   .displayName = f.displayName,
                                   .friendCode = f.friendCode,
                                   .addedAtMs = f.addedAtMs,
                                   .source = f.source});
  }
  sortAndPersist();
}

}  // namespace quill::client
