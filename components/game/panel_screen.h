#pragma once
// A screen drawn in the NPC panel's frame (the quest board, the stash, the
// marketplace): a title, a text, a list of answers picked by number, Tab for
// the screen's own switch and Escape to leave. The NPC wiring pages the list,
// routes the keys and closes the screen when the hero walks away.
#include <cstddef>
#include <string>
#include <vector>

namespace quill::client {

struct NpcScreenRequest;

struct PanelScreenModel {
  std::string title;
  std::string text;
  // Every answer of the screen; the wiring cuts them into pages.
  std::vector<std::string> options;
  std::string footer;
};

class PanelScreen {
 public:
  PanelScreen() = default;
  PanelScreen(const PanelScreen&) = delete;
  PanelScreen& operator=(const PanelScreen&) = delete;
  virtual ~PanelScreen() = default;

  [[nodiscard]] virtual bool isOpen() const = 0;
  virtual void close() = 0;
  // Opens for an NPC's screen request; false when the request is for another screen.
  virtual bool openFor(const NpcScreenRequest& request) {
    (void)request;
    return false;
  }
  [[nodiscard]] virtual PanelScreenModel model() const = 0;
  // Picks an answer by its place in the whole list; false when there is none.
  virtual bool choose(std::size_t index) = 0;
  virtual void onTab() {}
  // False once the hero has left the place the screen belongs to.
  [[nodiscard]] virtual bool inReach() const { return true; }
};

}  // namespace quill::client
