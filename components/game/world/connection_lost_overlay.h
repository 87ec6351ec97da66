#pragma once
// Over everything while a server's link is lost: the screen dimmed, every
// click and key held from the game, and a card that says the link is being
// sought again (with the attempt) or that the game is going back to the
// character list, with the link's last word.
#include <QStringList>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

namespace quill::client {

class GameUiText;

// What the link says while it is down.
struct LinkTrouble {
  // The link stopped trying: the game goes back to the character list.
  bool gaveUp = false;
  // The reconnect attempt under way; 0 before the first.
  int attempt = 0;
  // The link's last message (a server's kick, a transport's close).
  std::string lastMessage;
  bool operator==(const LinkTrouble&) const = default;
};

// The card's lines in the player's language: a heading, what happens now,
// the link's last message when there is one, then the attempt while still trying.
[[nodiscard]] QStringList connectionLostLines(const LinkTrouble& trouble);

class ConnectionLostOverlay final : public QWidget {
 public:
  // As many as the link makes before it gives up.
  static constexpr int kReconnectAttempts = 16;
  static constexpr int kCardMaxWidth = 420;

  explicit ConnectionLostOverlay(QWidget* parent = nullptr);
  // Shows the trouble over the whole parent, or hides with none.
  void follow(const std::optional<LinkTrouble>& trouble);
  [[nodiscard]] QStringList shownLines() const;
  [[nodiscard]] QWidget* card() const { return _card; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void placeCard();
  QWidget* _card = nullptr;
  std::vector<GameUiText*> _lines;
  std::optional<LinkTrouble> _shown;
};

}  // namespace quill::client
