/*
 * Routes a whisper through one map of listed players, keyed by owner and actor id: `listed` fills
 * it, `unlisted` removes from it, and `deliverElsewhere` scans it by name and calls the stored
 * callback.
 */
#include "sim/server/whisper_directory.h"

#include "sim/core/text.h"

namespace quill::sim {

void WhisperDirectory::listed(const void* owner, const std::string& actorId, const std::string& name,
                              Deliver deliver) {
  _byActor[{owner, actorId}] = Entry{name, std::move(deliver)};
}

void WhisperDirectory::unlisted(const void* owner, const std::string& actorId) {
  _byActor.erase({owner, actorId});
}

std::optional<WhisperDirectory::Addressee> WhisperDirectory::deliverElsewhere(const void* fromOwner,
                                                                              std::string_view name, ChatEvent line) {
  const std::string wanted = toLowerAscii(trimAscii(name));
  if (wanted.empty()) return std::nullopt;
  for (const auto& [key, entry] : _byActor) {
    const auto& [owner, actorId] = key;
    // The first match follows the map's key order, not the order of listing.
    if (owner == fromOwner || toLowerAscii(trimAscii(entry.name)) != wanted) continue;
    line.toActorId = actorId;
    line.toName = entry.name;
    // The callback must not unlist this entry, as `actorId` and `entry` are read again for the
    // result.
    entry.deliver(line);
    return Addressee{actorId, entry.name};
  }
  return std::nullopt;
}

}  // namespace quill::sim
