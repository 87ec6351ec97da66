#pragma once
// Who can be whispered to across the shards of one server: each shard lists
// its players by name while they play, and a whisper whose addressee is not
// in the speaker's shard is handed over here. A server cluster's bus takes
// the lines that no shard of this process can deliver (`deliverElsewhere`).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "sim/protocol/messages_session.h"

namespace quill::sim {

class WhisperDirectory {
 public:
  // Sends the line's wire text to the addressee's client.
  using Deliver = std::function<void(const ChatEvent& line)>;
  struct Addressee {
    std::string actorId;
    std::string name;
  };

  // owner: the shard; a later listing of the same actor replaces the earlier.
  void listed(const void* owner, const std::string& actorId, const std::string& name, Deliver deliver);
  void unlisted(const void* owner, const std::string& actorId);

  // The one road of a whisper out of its shard: the first player listed by
  // another owner under the name (without regard to ASCII case) gets the
  // line, addressed to it; none when nobody here plays under the name.
  [[nodiscard]] std::optional<Addressee> deliverElsewhere(const void* fromOwner, std::string_view name,
                                                          ChatEvent line);

 private:
  struct Entry {
    std::string name;
    Deliver deliver;
  };
  // Actor ids are a shard's own, so the owner is part of the key.
  std::map<std::pair<const void*, std::string>, Entry> _byActor;
};

}  // namespace quill::sim
