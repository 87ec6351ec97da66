#pragma once
// A creature of the catalog looping through the frames of its strip, each
// shown 120 ms, fitted into a square box. A creature without art shows its
// plain body colour as one still frame. The frames are cut once per creature
// and data folder and shared by every later preview of it.
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quill::client {

class CreatureAnimationPreview final : public QWidget {
 public:
  static constexpr int kFrameMs = 120;

  CreatureAnimationPreview(const std::string& dataFolder, std::int64_t creatureId, int box, QWidget* parent = nullptr);

  [[nodiscard]] std::int64_t creatureId() const { return _creatureId; }
  [[nodiscard]] int frameCount() const { return static_cast<int>(_frames->size()); }
  [[nodiscard]] const QImage& frame(int index) const { return (*_frames)[static_cast<std::size_t>(index)]; }
  // The frame shown `elapsedMs` into the loop; a negative time shows the first.
  [[nodiscard]] static int frameAt(std::int64_t elapsedMs, int frameCount);

  // Tests look inside through these.
  // One pass over every frame.
  [[nodiscard]] int periodMs() const { return frameCount() * kFrameMs; }
  [[nodiscard]] int shownFrame() const { return _shown; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void advance();

  std::int64_t _creatureId;
  std::shared_ptr<const std::vector<QImage>> _frames;
  // Runs only while shown, so a page behind another costs nothing.
  QTimer _timer;
  QElapsedTimer _clock;
  int _shown = 0;
};

}  // namespace quill::client
