#pragma once
// The leaderboard screen: a thin widget over its own `LeaderboardService`,
// redrawn whenever the service notifies; and the page that holds it, with
// the way back and the account's sign-in and sign-out.
#include <QWidget>
#include <functional>
#include <memory>

#include "components/ui/characters/account_screen_models.h"
#include "components/ui/characters/leaderboard_model.h"

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace quill::client {

class UiButton;

class LeaderboardView final : public QWidget {
 public:
  // `signIn` runs the account sign-in and answers whether someone is signed in afterwards.
  LeaderboardView(LeaderboardSource source, LeaderboardFunctions functions,
                  std::function<void(std::function<void(bool)>)> signIn, QWidget* parent = nullptr);
  ~LeaderboardView() override;
  [[nodiscard]] LeaderboardService& service() { return *_service; }

 private:
  void refresh();

  std::shared_ptr<LeaderboardService> _service;
  Subscription _subscription;
  std::function<void(std::function<void(bool)>)> _signIn;
  std::vector<UiButton*> _sourceChips;
  std::vector<UiButton*> _categoryChips;
  UiButton* _refresh = nullptr;
  QComboBox* _classFilter = nullptr;
  QComboBox* _skillFilter = nullptr;
  QLabel* _rankHeading = nullptr;
  QLabel* _valueHeading = nullptr;
  QLabel* _message = nullptr;
  UiButton* _signInButton = nullptr;
  QWidget* _list = nullptr;
  QVBoxLayout* _rows = nullptr;
};

class LeaderboardPage final : public QWidget {
 public:
  LeaderboardPage(LeaderboardSource source, LeaderboardFunctions functions, AccountAccess account,
                  std::function<void()> back, QWidget* parent = nullptr);
  [[nodiscard]] LeaderboardView& view() { return *_view; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  LeaderboardView* _view = nullptr;
};

}  // namespace quill::client
