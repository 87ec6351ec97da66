#pragma once
// A character's sheet (its stored JSON object) to a live actor and back.
// Keys the server does not read are kept as they came, so a sheet written by
// a newer build loses nothing on its way through this one.
#include <cstdint>
#include <string>

#include "sim/protocol/wire_json.h"

namespace quill::sim {

class HeadlessActor;

class ServerSheetCodec {
 public:
  // The actor at its saved place, moved home by the login pose rules, with
  // its bag and gear. Values of the wrong kind read as their defaults, except
  // in the item rows, where they throw RecordFormatError: a guessed bag
  // would be saved over the real one. Health below 1 comes back full.
  [[nodiscard]] static HeadlessActor actorFromSheet(const std::string& actorId, const std::string& name,
                                                    const wire::Json& sheet);
  // The previous sheet with the actor's state written over it and its
  // "sheetRevision" raised by one.
  [[nodiscard]] static wire::Json sheetFromActor(const HeadlessActor& actor, const wire::Json& previous);
  // Drops the derived maxima a client may have stored.
  static void normalizeSheet(wire::Json& sheet);
  // The sheet as a player's session keeps it between saves, as the base of
  // its next one: the keys every save writes afresh from the actor (the bag's
  // and the gear's rows and the lists beside them) hold null in their
  // places, so the session does not keep a second copy of what the body
  // holds, and the next save writes them back where they stood.
  [[nodiscard]] static wire::Json keptBetweenSaves(wire::Json sheet);

  [[nodiscard]] static std::int64_t sheetRevisionFrom(const wire::Json& sheet);
};

}  // namespace quill::sim
