#pragma once
// The create form's own controls: the options of its sex and difficulty
// pickers, drawn in the look of their state; the starting weapon's icon; and
// the framed rate rows of a solo world.
#include <QColor>
#include <QFrame>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/ui/ui_text.h"
#include "save/starting_weapon.h"

class QLabel;
class QSlider;

namespace quill::engine {
class Image;
}

namespace quill::client {

inline constexpr QRgb kCreateFormGold = 0xFFD4A84B;
inline constexpr QRgb kCreateFormNeutralBorder = 0xFF6B5340;
inline constexpr QRgb kCreateFormNeutralText = 0xFFC4B49A;
inline constexpr QRgb kCreateFormLightText = 0xFFEDE3D0;

// How a picker's option is drawn: its frame, the tint behind it (transparent
// for none), its label's colour and its symbol's colour.
struct FormOptionLook {
  int borderWidth = 1;
  QColor border;
  QColor fill;
  QColor text;
  QColor icon;
  bool operator==(const FormOptionLook&) const = default;
};

// The chosen sex stands out in gold; the other is quiet.
[[nodiscard]] FormOptionLook sexOptionLook(bool selected);
// Each difficulty in its own colour (easy green, normal gold, hard red);
// unchosen, normal is quiet and the others keep their colour at a thinner,
// fainter frame.
[[nodiscard]] FormOptionLook difficultyOptionLook(GameDifficulty difficulty, bool selected);

// A checkable option that paints itself in the look its state gives,
// with an optional symbol of the icon font before its label.
class FormOption final : public UiButton {
 public:
  FormOption(QString source, char16_t symbol, std::function<FormOptionLook(bool selected)> lookFor,
             QWidget* parent = nullptr);
  [[nodiscard]] FormOptionLook look() const { return _lookFor(isChecked()); }
  [[nodiscard]] char16_t symbol() const { return _symbol; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  char16_t _symbol;
  std::function<FormOptionLook(bool)> _lookFor;
};

// The icon font's sex symbols.
inline constexpr char16_t kMaleSymbol = 0xE58E;
inline constexpr char16_t kFemaleSymbol = 0xE590;

// The starting weapon's icon, 28 x 28, drawn as pixel art: the item's own
// picture, or the weapon's listed icon when the item has none. The wands
// are one item: each glows behind it in its element's colour, as wand icons
// do in the item screens, so the four read apart.
class StartingWeaponIcon final : public QWidget {
 public:
  explicit StartingWeaponIcon(QWidget* parent = nullptr);
  void setWeapon(const StartingWeapon& weapon);
  // The picture shown, as the image cache holds it; null while none has loaded.
  [[nodiscard]] const std::shared_ptr<engine::Image>& picture() const { return _picture; }

  static constexpr int kSide = 28;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void load(std::uint64_t token, const std::string& path, std::string fallback);

  std::shared_ptr<engine::Image> _picture;
  std::int64_t _itemId = -1;
  std::optional<std::string> _element;
  std::uint64_t _token = 0;
};

// A solo world's rate in a frame: the label on the left and the value in
// gold on the right, under them "1x", the slider of whole steps 1..10 and
// "10x". A move of the slider reports a new clamped value, never the same.
class RateSliderRow final : public QFrame {
 public:
  RateSliderRow(const QString& label, const QString& key, std::function<void(std::int64_t)> changed,
                QWidget* parent = nullptr);
  void setValue(std::int64_t value);
  [[nodiscard]] std::int64_t value() const { return _value; }
  [[nodiscard]] QSlider* slider() const { return _slider; }
  [[nodiscard]] QLabel* valueText() const { return _valueText; }

 private:
  std::function<void(std::int64_t)> _changed;
  std::int64_t _value = 1;
  QSlider* _slider = nullptr;
  QLabel* _valueText = nullptr;
};

}  // namespace quill::client
