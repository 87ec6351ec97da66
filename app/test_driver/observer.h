#pragma once
// A window onto what the player sees, for the tests that play the real
// program by keys and clicks from outside it. With QUILL_APP_OBSERVE=<file>
// the program appends to the file, every half second, one JSON line: the
// shown page, the visible buttons, fields and labels with their rectangles
// on the screen and their texts, and in the game the hero's life, mana,
// experience, level, gold, floor and tile, the bag, the target, the
// creatures and ground loot in view, the open panel, the banner and the chat.
// With it the test knows where to click and what happened; it never acts on
// the game, every input still comes through the display server.
// Each floor's walkable tiles are written once beside it, to
// <file>.floor-<id>.txt, one row of '.' (walkable) and '#' per map row, so
// the test can plan a walk as a player reading the map would.
namespace quill::client {

class RootView;

void installObserver(RootView& root);

}  // namespace quill::client
