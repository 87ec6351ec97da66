#pragma once
// Drives the running program as a player would, for the tests that start the
// real executable under a virtual display. Does nothing unless one of its
// environment variables is set:
//   QUILL_APP_TEST_CREATE_CHARACTER=<name>  create a solo character by typing
//     its name, enter the world, leave, see it listed, print it, quit;
//   QUILL_APP_TEST_LIST_CHARACTERS=1  open the solo list, print each
//     character with its tile, quit;
//   QUILL_APP_TEST_PLAYTHROUGH=1  create a character, walk up to the town's
//     merchant, talk, open the counter, buy, leave it; fall to a monster on
//     the road and rise on Enter; leave the world, print each step
//     ("quillmoor playthrough: ...") and the list, quit.
//   QUILL_APP_TEST_ONLINE=first|again  multiplayer against the server that
//     QUILLMOOR_ACCOUNT_ORIGIN names, as QUILL_APP_TEST_ONLINE_USER with
//     QUILL_APP_TEST_ONLINE_PASSWORD (registered on the sign-in page first
//     when QUILL_APP_TEST_ONLINE_REGISTER is set): "first" creates the
//     character QUILL_APP_TEST_ONLINE_CHARACTER and enters; with
//     QUILL_APP_TEST_ONLINE_PEER (another program's character) both greet
//     each other in chat, see each other walk, and fight a monster that the
//     one with QUILL_APP_TEST_ONLINE_ADMIN set calls up (creature
//     QUILL_APP_TEST_ONLINE_MONSTER, else 1121) and then grants itself gold and
//     draughts; it leaves, enters again and says whether the hero kept its
//     place, gold and bag. "again" signs in and enters the character;
//     "register" only signs in and quits at the character list. Each
//     step is printed ("quillmoor playthrough: ..."); the program quits at
//     the character list.
//   QUILL_APP_TEST_JOURNEY=1  a new solo character walks down to the town
//     and back, is given the level the dungeons ask, enters a dungeon
//     (QUILL_APP_TEST_JOURNEY_DUNGEON, else "mossy_crypt"), fights its way
//     down to the boss, fells it and climbs out, leaving the world and
//     entering it again in town, in the dungeon (unless
//     QUILL_APP_TEST_JOURNEY_NO_DUNGEON_SAVE is set), on the boss floor and
//     outside; each return says whether the save put it back where it left.
//   QUILL_APP_TEST_VOYAGE=1  a new solo character strikes the training doll
//     and closes the sheet its lesson opens, grows to level six and reads
//     the notices of its class and spells, then talks to the town's captain,
//     taps another land on the sea chart and sails there.
// QUILL_APP_TEST_WINDOW=<width>x<height> sizes the window first, and
// QUILL_APP_TEST_SHOTS=<folder> keeps a picture of the windows at each step
// (and every 15 s of a step that waits).
// A step that does not happen within 60 s ends the program with exit code 1.
namespace quill::client {

class RootView;

void installTestDriver(RootView& root);

}  // namespace quill::client
