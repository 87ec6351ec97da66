#pragma once
// Character names are checked in one place: `parse` decides whether a typed
// name is acceptable and gives its title-cased form; `constrainInput` keeps
// what is typed close to valid, keystroke by keystroke.
#include <optional>
#include <string>
#include <string_view>

namespace quill::client {

struct CharacterNameParse {
  std::optional<std::string> error;
  std::optional<std::string> name;
};

struct CharacterName {
  static constexpr std::size_t kMaxLength = 16;
  // The refusal of a name the shared word filter turns down, wherever a name
  // is taken: character creation here, a guest's character in a co-op world.
  static constexpr std::string_view kNotAllowed = "That name is not allowed. Choose another.";
  [[nodiscard]] static CharacterNameParse parse(std::string_view text);
  [[nodiscard]] static std::string constrainInput(std::string_view text);
  // Why `constrainInput` turned `typed` into `shown`, when it dropped
  // something the player meant as part of the name: a sign that is no
  // letter (an emoji, a digit), or a letter past the longest name. None
  // when nothing was dropped or only a stray space went.
  [[nodiscard]] static std::optional<std::string> inputRefusal(std::string_view typed, std::string_view shown);
};

}  // namespace quill::client
