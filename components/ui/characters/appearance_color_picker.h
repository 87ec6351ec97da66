#pragma once
// One outfit colour region as a row of the create form: the region's label,
// a swatch of its colour and the colour as hue, saturation and value
// ("Original" for the piece's own colour), and a chevron. A tap opens the
// region's colour dialog: a preview bar, the region's palette, a slider each
// for hue, saturation and value, "Use original" and "Apply". The rules of
// the dialog are those of the Appearance tab's, which this only shows.
#include <QDialog>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "components/game/character_panel/appearance_model.h"

class QLabel;
class QSlider;

namespace quill::client {

class UiButton;
class UiText;

// A 28 × 28 square of a colour in a white frame when highlighted and a light
// brown one otherwise; without a colour, dark with a stroke across it.
class AppearanceColorSwatch final : public QWidget {
 public:
  AppearanceColorSwatch(std::optional<std::int64_t> color, bool highlighted, QWidget* parent);
  void setColor(std::optional<std::int64_t> color, bool highlighted);
  [[nodiscard]] std::optional<std::int64_t> color() const { return _color; }
  [[nodiscard]] bool highlighted() const { return _highlighted; }
  // A press and release on it, for the palette's swatches; none: it takes no taps.
  std::function<void()> tapped;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::optional<std::int64_t> _color;
  bool _highlighted = false;
  bool _pressed = false;
};

// The colour dialog of one region. It finishes accepted with `choice()`: the
// chosen 24-bit colour, or `AppearanceColorDialogState::kUseOriginal`;
// dismissed (Escape, closed), it is rejected and chose nothing.
class AppearanceColorDialog final : public QDialog {
 public:
  AppearanceColorDialog(sim::OutfitColorRegion region, std::optional<std::int64_t> initial, QWidget* parent);
  [[nodiscard]] const AppearanceColorDialogState& state() const { return _state; }
  [[nodiscard]] std::optional<std::int64_t> choice() const { return _choice; }

 private:
  void refresh();
  void finishWith(std::int64_t choice);

  AppearanceColorDialogState _state;
  std::optional<std::int64_t> _choice;
  QWidget* _preview = nullptr;
  std::vector<AppearanceColorSwatch*> _palette;
  std::array<QSlider*, 3> _sliders{};
  std::array<UiText*, 3> _captions{};
};

// The row: a tap plays the click and opens the dialog; a colour chosen there
// (or none for "Use original") goes to `changed`; a dismissed dialog changes
// nothing. The row shows the colour its owner gives it.
class AppearanceColorPickerRow final : public QWidget {
 public:
  AppearanceColorPickerRow(sim::OutfitColorRegion region, std::optional<std::int64_t> color,
                           std::function<void(std::optional<std::int64_t>)> changed, QWidget* parent);
  void setColor(std::optional<std::int64_t> color);
  [[nodiscard]] std::optional<std::int64_t> color() const { return _color; }
  [[nodiscard]] AppearanceColorSwatch* swatch() const { return _swatch; }
  // The colour as the row reads it, in the player's language.
  [[nodiscard]] QString valueText() const;
  // Opens the dialog, as a tap does (without the click).
  void pick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refreshText();

  sim::OutfitColorRegion _region;
  std::optional<std::int64_t> _color;
  std::function<void(std::optional<std::int64_t>)> _changed;
  AppearanceColorSwatch* _swatch = nullptr;
  QLabel* _value = nullptr;
  AppearanceColorDialog* _dialog = nullptr;
  bool _pressed = false;
};

}  // namespace quill::client
