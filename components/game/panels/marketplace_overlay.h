#pragma once
// The Auction House drawn over the game: the panel with its three tabs (the
// market's ledger of goods beside one good's order book, the hero's own
// offers, the Mailbox), the notice under the tabs, the purse bar, and the
// dialog in front. A thin widget: every rule and request is the panel
// state's; this draws it, and turns taps, wheel turns and keys into its
// operations. Each control it draws is named, so a test can find and press it.
#include <QElapsedTimer>
#include <QImage>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/shown_controls.h"
#include "components/game/panels/marketplace_panel_state.h"

namespace quill::client {

class MarketplaceOverlay final : public QWidget, public ShownControls {
 public:
  [[nodiscard]] std::vector<ShownControl> shownControls() const override;
  struct Ports {
    MarketplacePanelState* state = nullptr;
    std::string dataFolder;
    // Hands the keyboard back to the world once the panel closes.
    std::function<void()> closed;
    // False once the hero has walked away from the Auctioneer: the panel closes.
    std::function<bool()> inReach;
  };

  // The text field that takes the typed keys.
  enum class Field { none, search, quantity, price };

  MarketplaceOverlay(Ports ports, QWidget* parent);

  void openPanel();
  void closePanel();
  [[nodiscard]] bool isPanelOpen() const { return isVisible(); }
  [[nodiscard]] MarketplacePanelState& state() { return *_ports.state; }

  // Where a named control stood at the last paint; empty when it was not drawn.
  [[nodiscard]] QRectF controlRect(const std::string& name) const;

  // Tests look inside through these.
  [[nodiscard]] Field focusedField() const { return _field; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Control {
    QRectF rect;
    std::string name;
    std::function<void()> tap;
    // A stepper: held, it steps again after a wait and then at a steady pace.
    int holdStep = 0;
    bool enabled = true;
    std::string tooltip;
  };
  struct DialogButton {
    double width = 100;
    std::string name;
    std::string label;
    int tone = 0;
    bool enabled = true;
    std::function<void()> tap;
    char16_t icon = 0;
  };
  enum class Scroll { ledger, detail, mine, mailbox, picker, dialog };

  void paintAll(QPainter& p);
  void paintHeader(QPainter& p, const QRectF& panel);
  void paintTabs(QPainter& p, const QRectF& r);
  void paintNotice(QPainter& p, const QRectF& r, const MarketplacePanelState::Notice& notice);
  void paintPurse(QPainter& p, const QRectF& r);
  void paintMarket(QPainter& p, const QRectF& r);
  void paintRail(QPainter& p, const QRectF& r);
  void paintStrip(QPainter& p, const QRectF& r);
  void paintLedger(QPainter& p, const QRectF& r, bool narrow, bool iconsOnly);
  void paintDetail(QPainter& p, const QRectF& r, bool withBack);
  void paintMine(QPainter& p, const QRectF& r);
  void paintMailbox(QPainter& p, const QRectF& r);
  void paintEmptyState(QPainter& p, const QRectF& r, char16_t glyph, const std::string& title,
                       const std::string& message);
  void paintDialog(QPainter& p);
  void paintDialogContent(QPainter& p);
  // What the dialog just painted takes: the next frame is sized to it.
  void noteDialogBody(double contentHeight);
  void paintCreateDialog(QPainter& p, const QRectF& body, MarketCreateOfferDialog& d);
  void paintFillDialog(QPainter& p, const QRectF& body, MarketFillOfferDialog& d);
  void paintCancelDialog(QPainter& p, const QRectF& body, const MarketCancelOfferDialog& d);
  void paintPickerDialog(QPainter& p, const QRectF& body);
  // A ledger line of a dialog: the label, a leader of dots and the amount.
  void paintLedgerLine(QPainter& p, const QRectF& row, const std::string& label, std::int64_t amount,
                       const QColor& color, bool strong);
  void paintSortMenu(QPainter& p);
  // The dialog's frame; answers the body's box.
  QRectF paintDialogFrame(QPainter& p, double width, double bodyHeight, const QColor& accent, char16_t glyph,
                          const std::string& title, const std::vector<DialogButton>& actions);
  double paintItemHeader(QPainter& p, const QRectF& r, const sim::MarketplaceItemKey& key,
                         std::optional<sim::MarketplaceSide> side, const std::string& subtitle,
                         const std::function<void(const QRectF&)>& priceSubtitle = nullptr);
  double paintQuantityField(QPainter& p, const QRectF& r, std::int64_t value, std::int64_t max, Field field,
                            const std::string& name, const std::function<void(std::int64_t)>& set);
  void paintFramedIcon(QPainter& p, const QRectF& r, const sim::MarketplaceItemKey& key, bool animate,
                       double opacity = 1);
  void paintItemImage(QPainter& p, const QRectF& r, std::int64_t classId, double opacity = 1);
  void paintGoldAmount(QPainter& p, const QRectF& r, std::optional<std::int64_t> amount, const QColor& color,
                       double px, bool compact, Qt::Alignment align);
  void paintCoin(QPainter& p, const QRectF& r, bool quill, bool animate);
  double paintTags(QPainter& p, double x, double y, double right, const std::vector<MarketTag>& tags);
  void paintMarketButton(QPainter& p, const QRectF& r, const std::string& label, int tone, bool enabled,
                         char16_t glyph = 0, bool compact = false);
  void paintTextField(QPainter& p, const QRectF& r, const std::string& text, const std::string& hint, Field field,
                      bool centred);
  void addControl(Control control);
  // The quantity typed into a dialog's field and the field to type into, set afresh as a dialog opens.
  void afterDialogOpened();

  void tapControl(const Control& control);
  void stepHeld();
  void stopHold();
  void typeInto(const QString& text);
  void eraseFromField();
  [[nodiscard]] std::string fieldText(Field field) const;
  void setFieldText(Field field, const std::string& text);
  [[nodiscard]] double& scroll(Scroll which) { return _scroll[static_cast<int>(which)]; }
  void followReach();

  [[nodiscard]] const QImage* itemImage(std::int64_t classId);

  Ports _ports;
  std::vector<Control> _controls;
  std::map<std::int64_t, QImage> _images;
  // The tab shown, and when it was chosen, for its highlight's fade.
  MarketplacePanelState::Tab _shownTab = MarketplacePanelState::Tab::market;
  std::int64_t _tabChosenMs = -1000;
  Field _field = Field::none;
  std::string _quantityText;
  bool _sortMenuOpen = false;
  QRectF _sortButton;
  std::array<double, 6> _scroll{};
  std::map<int, QRectF> _scrollAreas;
  std::map<int, double> _scrollMax;
  QTimer _repaint;
  QTimer _holdDelay;
  QTimer _holdRepeat;
  std::optional<Control> _held;
  // The height of the open dialog's body as its measuring pass found it.
  std::optional<double> _dialogBody;
  QElapsedTimer _clock;
};

}  // namespace quill::client
