#pragma once
// The words and sentence frames of the game's panels and banners, in the
// player's language. A row a panel joins from several pieces cannot be
// recognised whole by the tables, so each piece is put in the language before
// it is joined. Values go in as they are given: the names of items,
// creatures, people and places stay as written.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quill::client {

using PhraseValues = std::vector<std::pair<std::string_view, std::string>>;

// The English text's entry in the current table (the English itself without
// one), with each {name} replaced by its value.
[[nodiscard]] std::string phrase(std::string_view english, const PhraseValues& values = {});

// Only the English, with the values filled in: for texts kept and drawn later,
// which the tables translate when they are drawn.
[[nodiscard]] std::string englishPhrase(std::string_view english, const PhraseValues& values = {});

}  // namespace quill::client
