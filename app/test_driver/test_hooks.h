#pragma once
// The one door through which the tests reach the running program: the shell
// calls it once with its root view, and each hook inside wakes only when its
// environment variable asks for it, so a player's run is left untouched.
//   QUILL_APP_TEST_CLOSE_AFTER_FIRST_FRAME  print the window once drawn, close it;
//   QUILL_APP_TEST_SCREENSHOT=<file>        save a picture of the window, close it;
//   QUILL_APP_TEST_SOLO_WALK                play solo and take a stair;
// and the journeys of test_driver.h and the observer of observer.h.
namespace quill::client {

class RootView;

void installTestHooks(RootView& root);

}  // namespace quill::client
