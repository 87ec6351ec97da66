#pragma once
// The widget of the layered preview: a fixed box of 16 x 32 times the scale
// that loads its sheets when first shown and plays their cells in a loop.
#include <QWidget>
#include <memory>

#include "components/game/character/layered_preview_model.h"

class QVariantAnimation;

namespace quill::client {

class LayeredCharacterPreview final : public QWidget {
 public:
  explicit LayeredCharacterPreview(LayeredPreviewFields fields, QWidget* parent = nullptr);
  ~LayeredCharacterPreview() override;

  void setFields(LayeredPreviewFields fields);
  [[nodiscard]] const LayeredPreviewState& state() const { return *_state; }
  [[nodiscard]] int frame() const;
  [[nodiscard]] bool playing() const;

  // Tests look inside through these.
  // How many loads have been started; tests tell a reload from a repaint.
  [[nodiscard]] int loadsStarted() const { return _loadsStarted; }

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void loadLayers();
  void syncPlayback();
  void fitSize();

  std::shared_ptr<LayeredPreviewState> _state;
  QVariantAnimation* _tick = nullptr;
  bool _shownOnce = false;
  int _loadsStarted = 0;
};

}  // namespace quill::client
