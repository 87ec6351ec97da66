#pragma once
// The Auction House's kit of controls, shared with the screens that borrow
// its look (the loot filter's footer): the toned button, the tab strip with
// its badges and its fading highlight, the section heading, the ledger line
// with its dotted leader, the side badge, gold and Quill Coin amounts, and
// the three text styles. Each is a value that lays itself out and paints
// itself into a box of a screen that paints itself; the screen keeps the
// box to hit-test its taps. Colours carry meaning: orange sells, green
// buys, red warns, gold is money.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "components/game/items/currency_labels.h"

class QPainter;

namespace quill::client {

namespace market_colour {
inline const QColor sell{0xE5, 0x9A, 0x5B};
inline const QColor buy{0x7D, 0xB9, 0x84};
inline const QColor danger{0xC4, 0x5C, 0x5C};
inline const QColor price{0xF2, 0xCB, 0x6B};
inline const QColor hint{0x8A, 0x7A, 0x66};
inline const QColor rule{0x6B, 0x53, 0x40};
inline const QColor accent{0xD4, 0xA8, 0x4B};
inline const QColor premium{0xF0, 0x8A, 0x4B};
inline const QColor parchment{0xED, 0xE3, 0xD0};
inline const QColor columnLabel{0x9A, 0x7A, 0x3A};
}  // namespace market_colour

// The three text styles of the market's figures and column heads.
struct MarketStyle {
  // Medium 14 in price gold, tabular figures.
  [[nodiscard]] static AmountStyle price();
  // Plain 14 in light parchment, tabular figures.
  [[nodiscard]] static AmountStyle numeric();
};

enum class MarketButtonTone { primary, secondary, buy, sell, danger };

struct MarketToneColours {
  QColor top;
  QColor bottom;
  QColor border;
  QColor label;
};
[[nodiscard]] MarketToneColours marketToneColours(MarketButtonTone tone);

struct MarketButton {
  std::string label;
  // A button without a tap is disabled: dimmed, and it takes no taps.
  bool enabled = true;
  char16_t icon = 0;
  MarketButtonTone tone = MarketButtonTone::secondary;
  bool compact = false;
  // Fills the width it is given, its label shrinking to fit; otherwise it
  // hugs its content and a long label is cut with an ellipsis.
  bool expand = false;

  static constexpr double kDisabledOpacity = 0.42;
  [[nodiscard]] double height() const { return compact ? 30 : 38; }
  [[nodiscard]] double labelPx() const { return compact ? 12 : 14; }
  [[nodiscard]] double iconPx() const { return compact ? 14 : 16; }
  [[nodiscard]] double inset() const { return compact ? 10 : 16; }
  [[nodiscard]] double gap() const { return icon != 0 ? (compact ? 5 : 7) : 0; }
  // The label as shown in a button of that width.
  [[nodiscard]] QString shownLabel(double width) const;
  // The label's size in a button of that width (an expanding button shrinks it).
  [[nodiscard]] double shownLabelPx(double width) const;
  void paint(QPainter& p, const QRectF& r, bool pressed = false) const;
  // The width that holds the icon, the whole label and the insets: what a
  // button sized to its label takes.
  [[nodiscard]] double naturalWidth() const;
};

// The tab strip: equal cells, the chosen one lit gold with a 2-pixel
// underline over a highlight that fades in over 200 ms.
struct MarketTabSpec {
  std::string label;
  char16_t icon = 0;
  std::int64_t badge = 0;
};
struct MarketTabBar {
  std::vector<MarketTabSpec> tabs;
  std::size_t selectedIndex = 0;
  bool compact = false;

  static constexpr int kFadeMs = 200;
  [[nodiscard]] double height() const { return compact ? 38 : 42; }
  // "99+" from 100 on; empty for no badge.
  [[nodiscard]] static std::string badgeText(std::int64_t badge);
  // How far the highlight has faded in, that long after the choice.
  [[nodiscard]] static double fadeAt(std::int64_t msSinceChoice);
  [[nodiscard]] std::vector<QRectF> cells(const QRectF& r) const;
  // Only the chosen cell shows its label in compact mode.
  [[nodiscard]] bool showsLabel(std::size_t index) const { return !compact || index == selectedIndex; }
  void paint(QPainter& p, const QRectF& r, std::int64_t msSinceChoice) const;
};

// A heading: icon, the title in capitals, a rule fading out, then the trailing text.
struct MarketSectionHeader {
  std::string title;
  QColor color = market_colour::accent;
  char16_t icon = 0;
  std::string trailing;
  static constexpr double kHeight = 6 + 18 + 6;
  void paint(QPainter& p, const QRectF& r) const;
};

// A label, a leader of dots and an amount, measured against the line's width.
struct MarketLedgerLayout {
  double labelWidth = 0;
  double amountWidth = 0;
  int dots = 0;
};
[[nodiscard]] MarketLedgerLayout marketLedgerLayout(double width, double labelNatural, double amountNatural);

struct MarketGoldAmount {
  std::optional<std::int64_t> amount;
  std::optional<AmountStyle> style;
  double iconSize = 16;
  bool compact = false;
  // "-" without an amount; the compact or the exact figure otherwise.
  [[nodiscard]] QString text() const;
  // The exact amount with " gold" for a compact figure; empty otherwise.
  [[nodiscard]] std::string tooltip() const;
  void paint(QPainter& p, const QRectF& r, Qt::Alignment align = Qt::AlignLeft) const;
};

struct MarketQuillAmount {
  std::int64_t amount = 0;
  double iconSize = 16;
  bool animate = true;
  bool compact = false;
  [[nodiscard]] QString text() const;
  [[nodiscard]] std::string tooltip() const;
  // The coin first, then the figure in premium orange.
  void paint(QPainter& p, const QRectF& r, std::int64_t elapsedMs, Qt::Alignment align = Qt::AlignLeft) const;
};

// "SELL" in orange or "BUY" in green, in a small capsule.
struct MarketSideBadge {
  bool sell = true;
  // "SELL" or "BUY" in the player's language.
  [[nodiscard]] QString label() const;
  [[nodiscard]] double width() const;
  void paint(QPainter& p, const QRectF& r) const;
};

}  // namespace quill::client
