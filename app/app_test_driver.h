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
// A step that does not happen within 60 s ends the program with exit code 1.
namespace quill::client {

class RootView;

void installTestDriver(RootView& root);

}  // namespace quill::client
