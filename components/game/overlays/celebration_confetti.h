#pragma once
// Confetti behind a celebration: strips and dots raining from above the top
// edge and thrown up from a point above the middle, falling, swaying and
// starting again once off the screen, for as long as the celebration shows.
// The pieces move by the time that passed; a stalled frame is dropped, not
// caught up. The widget wraps a card and plays its confetti behind it.
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

class QTimer;

namespace quill::client {

enum class CelebrationConfettiKind { rain, burst };

// Uniform in [0, 1).
using ConfettiRandom = std::function<double()>;

struct CelebrationConfettiPiece {
  CelebrationConfettiKind kind = CelebrationConfettiKind::rain;
  double x = 0;
  double y = 0;
  double vx = 0;
  double vy = 0;
  double rotation = 0;
  double spin = 0;
  double width = 0;
  double height = 0;
  std::uint32_t color = 0;
  double delay = 0;
  double phase = 0;
  bool round = false;
  double age = 0;

  [[nodiscard]] static CelebrationConfettiPiece launch(double w, double h, CelebrationConfettiKind kind,
                                                       const ConfettiRandom& rand, double delay = 0,
                                                       bool startWithinCanvas = false);
  void advance(double w, double h, const ConfettiRandom& rand, double dt);
  // The opacity it is drawn at: a fade in over its first 0.08 s.
  [[nodiscard]] double fadeIn() const;
};

inline constexpr int kConfettiRainPieces = 46;
inline constexpr int kConfettiBurstPieces = 32;
// A frame later than this is dropped.
inline constexpr double kConfettiLongestStep = 0.1;

class CelebrationConfetti final : public QWidget {
 public:
  explicit CelebrationConfetti(QWidget* parent = nullptr);
  [[nodiscard]] const std::vector<CelebrationConfettiPiece>& pieces() {
    layOut();
    return _pieces;
  }
  // One frame of the given length, as the ticker gives it.
  void step(double dt);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fill();
  void layOut();
  void tick();

  std::mt19937 _engine;
  ConfettiRandom _rand;
  QTimer* _ticker = nullptr;
  QElapsedTimer _clock;
  std::int64_t _lastMs = -1;
  std::vector<CelebrationConfettiPiece> _pieces;
  int _filledWidth = 0;
};

}  // namespace quill::client
