#pragma once
// The panes docked beside a wide world: the bag on the left, and on the right
// the minimap on top, the gear beside a status card, the character's offense
// card and, when the pane is tall enough, the hotbar's cells as a grid. Each
// part is a titled section; a part whose view is not built yet shows its
// title alone, and a real view plugs in by `setPart`.
#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <array>

namespace quill::client {

// A dark framed card with a gold title, the frame of every docked part.
class DockSectionCard final : public QFrame {
 public:
  DockSectionCard(const char* title, QWidget* parent);
  // The view inside the card, under its title; the card owns it.
  void setContent(QWidget* content);
  [[nodiscard]] QWidget* content() const { return _content; }

 private:
  QPointer<QWidget> _content;
};

class RightDockPane final : public QWidget {
 public:
  enum class Part { minimap, status, gear, offense, spells };
  static constexpr std::size_t kParts = 5;

  explicit RightDockPane(QWidget* parent);
  // The spell grid shows only in a pane tall enough for it.
  void setFitsSpells(bool fits);
  [[nodiscard]] bool fitsSpells() const { return _fitsSpells; }
  void setPart(Part part, QWidget* view);
  [[nodiscard]] DockSectionCard* card(Part part) const { return _cards[static_cast<std::size_t>(part)]; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutParts();

  std::array<DockSectionCard*, kParts> _cards{};
  bool _fitsSpells = false;
};

}  // namespace quill::client
