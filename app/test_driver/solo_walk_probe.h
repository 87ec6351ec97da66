#pragma once
// The end-to-end check of solo play, started by the program itself when the
// environment asks for it (QUILL_APP_TEST_SOLO_WALK): it plays as a player
// does, through the real widgets with synthesized mouse and key input. It
// opens solo play from the welcome page, makes or picks a character, enters
// the world, walks by keys, clicks its way to the nearest stair and takes it,
// printing one line per stage, then closes the window. A stage that does not
// finish in time prints what failed and ends the program with exit code 1.
class QWidget;

namespace quill::client {

void startSoloWalkProbe(QWidget& window);

}  // namespace quill::client
