#pragma once
// The interface face's family names, apart from the rest of the theme so the
// painters of the game's panels can name them without the theme's widgets.
namespace quill::client::theme {

// The interface face: the theme's list of families (theme.h) starts from it.
inline constexpr const char* kInterfaceFamily = "Ancient";
// The same face with the list's fallbacks under one name, for texts the
// engine's canvas lays out, whose styles name a single family: the theme
// maps it onto the whole list when it registers the fonts, so the panels
// drawn on the canvas set their words, their figures and the other scripts
// exactly as the widgets do.
inline constexpr const char* kCanvasInterfaceFamily = "Quillmoor Interface";

}  // namespace quill::client::theme
