#pragma once
// The rank reveal's place among the game's notices. Nothing in the game
// reveals a rank yet, so its state has no operation that fills it and its
// layer stays empty and lets every tap and key through; it keeps the place
// between the stone notice and the spell notice for the moment one comes.
#include <QWidget>
#include <optional>
#include <string>

#include "client/core/notifier.h"

namespace quill::client {

class RankRevealState final : public Notifier {
 public:
  // What a reveal would show; never set.
  [[nodiscard]] const std::optional<std::string>& rank() const { return _rank; }

 private:
  std::optional<std::string> _rank;
};

// Made on first use, never let go.
[[nodiscard]] RankRevealState& rankRevealState();

class RankRevealOverlay final : public QWidget {
 public:
  explicit RankRevealOverlay(QWidget* parent);
  // Shown only while the state holds a rank, which it never does.
  void refresh();

 private:
  Subscription _subscription;
};

}  // namespace quill::client
