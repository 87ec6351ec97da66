#pragma once
// A row of widgets that wraps onto further lines when it is narrower than
// their sum, as words wrap: each keeps the width its label asks for, so no
// button is squeezed below its text or pushed past the panel's edge.
#include <QLayout>
#include <QList>

namespace quill::client {

class WrapRowLayout : public QLayout {
 public:
  explicit WrapRowLayout(QWidget* parent = nullptr, int spacing = 6);
  ~WrapRowLayout() override;

  void addItem(QLayoutItem* item) override;
  [[nodiscard]] int count() const override;
  [[nodiscard]] QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  [[nodiscard]] Qt::Orientations expandingDirections() const override;
  [[nodiscard]] bool hasHeightForWidth() const override;
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize minimumSize() const override;
  [[nodiscard]] QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Lays the items out in `rect` (moving them when `apply`) and returns the
  // height the lines take.
  int arrange(const QRect& rect, bool apply) const;
  QList<QLayoutItem*> _items;
  int _gap;
};

}  // namespace quill::client
