#pragma once
// The look of a small widget over the game's world, kept as a picture. The
// world's widget repaints sixty times a second and every widget over it
// repaints with it: a HUD chip whose rounded box, dashed mark or text was
// drawn afresh each time (its text shaped again, its curves flattened)
// cost some 6 % of an idle client's processor. The look is drawn again
// only when what decides it changes: the key the widget gives, its size,
// its pixel ratio or the language.
#include <QImage>
#include <QString>
#include <functional>

class QPainter;
class QWidget;

namespace quill::client {

class KeptPicture {
 public:
  // Lays the widget's look over it, drawn first by `draw` (into a painter
  // on a clear picture of the widget's size, in its logical pixels) unless
  // the picture kept holds the look for `key`.
  void paint(QWidget& widget, const QString& key, const std::function<void(QPainter&)>& draw);
  // How many times the look was drawn; tests look inside through it.
  [[nodiscard]] int drawn() const { return _drawn; }

 private:
  QImage _picture;
  QString _key;
  int _revision = -1;
  int _drawn = 0;
};

}  // namespace quill::client
