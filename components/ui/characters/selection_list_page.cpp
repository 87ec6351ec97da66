/*
 * Builds a page that shows a centred, scrolling column of clickable cards and switches it between
 * loading, error, empty and filled states. The constructor creates every fixed widget once, then
 * calls present, which from then on decides what is visible and which cards the list holds. Cards
 * and footer are made by the caller and handed over; the page deletes cards missing from the next
 * present call and the footer when another replaces it. A card keeps its own copy of its fields,
 * lays out child labels from them and paints its background, border and corner tag itself.
 */
#include "components/ui/characters/selection_list_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "client/ui/step_controls.h"
#include "client/ui/theme.h"
#include "client/ui/ui_text.h"
#include "components/ui/title_scene/welcome_background.h"

namespace quill::client {
namespace {

// Colours are packed as 0xRRGGBB with no alpha; rgba and colorOf take the opacity as a separate
// argument.
constexpr std::uint32_t kLightText = 0xEDE3D0;
constexpr std::uint32_t kRed = 0xE0625A;
constexpr std::uint32_t kAmber = 0xE0A040;

// Turns a packed colour into style sheet text. Opacity runs from 0 to 1 and is cut, not rounded,
// to 0..255: 0xEDE3D0 at 0.58 gives "rgba(237, 227, 208, 147)".
QString rgba(std::uint32_t rgb, double alpha) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg((rgb >> 16) & 0xFF)
      .arg((rgb >> 8) & 0xFF)
      .arg(rgb & 0xFF)
      .arg(static_cast<int>(alpha * 255));
}

// The QPainter counterpart of rgba, with the same packing and the same 0..1 opacity.
QColor colorOf(std::uint32_t rgb, double alpha = 1.0) {
  return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF),
                static_cast<int>(alpha * 255));
}

// Plain text keeps markup in a title or status from being interpreted. Being transparent for the
// mouse lets a press on the label reach the card button beneath it. The style passed in must end
// with a semicolon, because more declarations are appended to it.
QLabel* cardLabel(QWidget* parent, const std::string& text, const QString& style) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(QString::fromStdString(text));
  label->setStyleSheet(style + QStringLiteral(" background: transparent; border: none;"));
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// A card's own interface text: it follows the language, so a card kept while
// the language changes (a world's card survives new counts) reads right.
UiText* cardText(QWidget* parent, const std::string& source, const QString& style) {
  auto* label = new UiText(QString::fromStdString(source), parent);
  label->setStyleSheet(style + QStringLiteral(" background: transparent; border: none;"));
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// The action is copied into the connection, so the caller's function object may go away. An empty
// action leaves the button clickable but silent and without effect.
void selectionOnClick(QAbstractButton* button, std::function<void()> action) {
  QObject::connect(button, &QAbstractButton::clicked, button, [action] {
    if (action) GameSfx::withClick(action)();
  });
}

}  // namespace

// Both limits are exclusive: 50 of 100 stays light, 51 turns amber, 85 is still amber and 86 is
// red. A maximum of zero or less counts as ratio 0, which avoids the division and gives the light
// colour.
std::uint32_t capacityColor(std::int64_t count, std::int64_t maximum) {
  const double ratio = maximum > 0 ? static_cast<double>(count) / static_cast<double>(maximum) : 0.0;
  if (ratio > 0.85) return kRed;
  if (ratio > 0.5) return kAmber;
  return kLightText;
}

// The argument is moved into _fields first, so everything below has to read _fields and not the
// parameter. The corner tag gets no label here; paintEvent draws it.
SelectionCard::SelectionCard(SelectionCardFields fields, QWidget* parent)
    : QPushButton(parent), _fields(std::move(fields)) {
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(QString::fromStdString(_fields.title));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(14);
  // An icon code of 0 means no icon, and the text column then starts at the left margin.
  if (_fields.icon != 0) {
    auto* icon = new QLabel(this);
    icon->setFixedSize(42, 42);
    icon->setAlignment(Qt::AlignCenter);
    icon->setFont(theme::iconFont(24));
    icon->setText(QString(QChar(_fields.icon)));
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 8px;")
                            .arg(rgba(_fields.accent, 1.0), rgba(_fields.accent, 0.16), rgba(_fields.accent, 0.65)));
    row->addWidget(icon);
  }
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = cardLabel(this, _fields.title, QStringLiteral("color: #EDE3D0; font-size: 18px; font-weight: bold;"));
  title->setObjectName(QStringLiteral("selection-card-title"));
  texts->addWidget(title);
  texts->addWidget(cardText(this, _fields.subtitle, QStringLiteral("color: #C4B49A;")));
  if (_fields.detail) {
    texts->addWidget(
        cardText(this, *_fields.detail, QStringLiteral("color: %1; font-size: 11px;").arg(rgba(_fields.accent, 0.58))));
  }
  // The stretch gives all spare width to the texts, which keeps the status figure and the chevron
  // at the right edge.
  row->addLayout(texts, 1);
  auto* status = new QVBoxLayout;
  status->setSpacing(0);
  auto* figure =
      cardLabel(this, _fields.status,
                QStringLiteral("color: %1; font-size: 18px; font-weight: bold;").arg(rgba(_fields.statusColor, 1.0)));
  figure->setObjectName(QStringLiteral("selection-card-status"));
  figure->setAlignment(Qt::AlignRight);
  _status = figure;
  status->addWidget(figure);
  auto* caption = cardText(this, _fields.statusCaption, QStringLiteral("color: #A89880; font-size: 11px;"));
  caption->setAlignment(Qt::AlignRight);
  status->addWidget(caption);
  row->addLayout(status);
  auto* chevron = new QLabel(this);
  chevron->setFont(theme::iconFont(22));
  chevron->setText(QString(QChar(theme::icon::chevronRight)));
  chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
  chevron->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(_fields.accent, 0.9)));
  row->addWidget(chevron);
}

// Changes the figure on a living card without rebuilding it. An unchanged text and colour return
// early, sparing a new style sheet. Setting a style sheet replaces the old one whole, so the
// transparent background and missing border that cardLabel appended have to be repeated here.
void SelectionCard::setStatus(const std::string& status, std::uint32_t color) {
  if (status == _fields.status && color == _fields.statusColor) return;
  _fields.status = status;
  _fields.statusColor = color;
  _status->setText(QString::fromStdString(status));
  _status->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: bold; background: transparent;"
                                        " border: none;")
                             .arg(rgba(_fields.statusColor, 1.0)));
}

// QPushButton measures its own text and icon, which this card never sets, so the size has to come
// from the layout holding the labels.
QSize SelectionCard::sizeHint() const {
  return layout() != nullptr ? layout()->sizeHint() : QPushButton::sizeHint();
}

QSize SelectionCard::minimumSizeHint() const {
  return layout() != nullptr ? layout()->minimumSize() : QPushButton::minimumSizeHint();
}

// The base class is not called, so no native button look appears; the child labels are painted on
// top afterwards. The half-pixel inset puts the one-pixel border on pixel centres, which keeps its
// straight edges sharp.
void SelectionCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QLinearGradient fill(box.topLeft(), box.bottomRight());
  fill.setColorAt(0.0, colorOf(0x2A211B, 0.70));
  fill.setColorAt(1.0, colorOf(0x1F1814, 0.94));
  QPainterPath shape;
  shape.addRoundedRect(box, 12, 12);
  p.fillPath(shape, fill);
  // Pressed wins over hovered, with twice the tint. Keyboard focus shows only as a fully opaque
  // border instead of one at 0.8.
  if (isDown() || underMouse()) p.fillPath(shape, colorOf(_fields.accent, isDown() ? 0.16 : 0.08));
  p.setPen(QPen(colorOf(_fields.accent, hasFocus() ? 1.0 : 0.8), 1));
  p.drawPath(shape);
  if (_fields.cornerTag) {
    QFont small = font();
    small.setPointSizeF(9);
    p.setFont(small);
    // Unlike the other colours, this one carries its alpha in the top byte: 0x99C4B49A is 0xC4B49A
    // at 153 of 255, or 0.6. A tag colour given without that byte has alpha 0 and draws nothing
    // visible.
    const std::uint32_t argb = _fields.cornerTagColor.value_or(0x99C4B49A);
    p.setPen(colorOf(argb & 0xFFFFFF, static_cast<double>((argb >> 24) & 0xFF) / 255.0));
    const QRect tagBox = rect().adjusted(0, 0, -12, -5);
    p.drawText(tagBox, Qt::AlignRight | Qt::AlignBottom, QString::fromStdString(*_fields.cornerTag));
  }
}

// An empty onBack leaves out the back button altogether. The refresh, retry and empty-list buttons
// share onRefresh. Object names are built from the prefix in _texts.names, so pages with different
// prefixes can be told apart.
SelectionListPage::SelectionListPage(SelectionListTexts texts, std::function<void()> onRefresh,
                                     std::function<void()> onLogout, std::function<void()> onBack, QWidget* parent)
    : QWidget(parent), _texts(std::move(texts)) {
  const auto named = [this](const char* suffix) { return _texts.names + QString::fromLatin1(suffix); };
  // Called before the page makes its other children, since Qt stacks later siblings above earlier
  // ones.
  addWelcomeBackdrop(this, true);
  auto* outer = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  _bar = bar;
  if (onBack) {
    auto* back = new UiButton(QString(), this, theme::icon::arrowBack);
    back->setObjectName(named("-back-button"));
    back->setTooltipSource(_texts.backLabel);
    back->setKind("flat");
    selectionOnClick(back, onBack);
    bar->addWidget(back);
  }
  auto* logout = new UiButton(QStringLiteral("Log out"), this, theme::icon::logOut);
  logout->setObjectName(named("-logout"));
  logout->setKind("flat");
  logout->setStyleSheet(QStringLiteral("color: #C45C5C;"));
  selectionOnClick(logout, onLogout);
  bar->addWidget(logout);
  // Pushes what follows to the right edge: the refresh button, then a sound button if
  // addSoundButton is called.
  bar->addStretch(1);
  _refresh = new UiButton(QString(), this, 0xE5D5);
  _refresh->setObjectName(named("-refresh"));
  _refresh->setTooltipSource(_texts.refreshLabel);
  _refresh->setKind("flat");
  selectionOnClick(_refresh, onRefresh);
  bar->addWidget(_refresh);
  outer->addLayout(bar);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The page's backdrop shows through the scrolling column.
  scroll->setObjectName(named("-scroll"));
  // The selector names this one object, so the transparent background does not cascade to the
  // widgets inside. The object name must be set before the style is built from it.
  scroll->setStyleSheet(QStringLiteral("QScrollArea#%1 { background: transparent; }").arg(scroll->objectName()));
  scroll->viewport()->setObjectName(named("-viewport"));
  scroll->viewport()->setStyleSheet(
      QStringLiteral("QWidget#%1 { background: transparent; }").arg(scroll->viewport()->objectName()));
  auto* holder = new QWidget;
  holder->setObjectName(named("-column-holder"));
  holder->setStyleSheet(QStringLiteral("QWidget#%1 { background: transparent; }").arg(holder->objectName()));
  auto* centre = new QHBoxLayout(holder);
  auto* column = new QWidget(holder);
  column->setMaximumWidth(620);
  auto* col = new QVBoxLayout(column);
  col->setSpacing(12);
  auto* art = new QuillmoorTitle(56, 10, true, column);
  art->setObjectName(named("-title-art"));
  col->addWidget(art, 0, Qt::AlignHCenter);
  auto* heading = new UiText(_texts.title, column);
  heading->setAlignment(Qt::AlignCenter);
  heading->setStyleSheet(QStringLiteral("color: #EDE3D0; font-size: 26px;"));
  col->addWidget(heading);
  auto* subtitle = new UiText(_texts.subtitle, column);
  subtitle->setAlignment(Qt::AlignCenter);
  subtitle->setWordWrap(true);
  subtitle->setStyleSheet(QStringLiteral("color: #C4B49A;"));
  col->addWidget(subtitle);
  _loading = new QLabel(column);
  _loading->setObjectName(named("-loading"));
  _loading->setText(displayText(QStringLiteral("Loading…")));
  _loading->setAlignment(Qt::AlignCenter);
  _loading->setStyleSheet(QStringLiteral("color: #D4A84B; font-size: 16px;"));
  col->addWidget(_loading);
  // One box serves both the error and the empty state. Its two buttons do the same thing under
  // different labels, and present shows at most one of them.
  _messageBox = new QFrame(column);
  _messageBox->setObjectName(named("-message"));
  _messageBox->setStyleSheet(QStringLiteral("QFrame#%1 { background: rgba(31, 24, 20, 235); border: 1px solid #A8885C;"
                                            " border-radius: 12px; }")
                                 .arg(_messageBox->objectName()));
  auto* box = new QVBoxLayout(_messageBox);
  box->setContentsMargins(20, 20, 20, 20);
  _status = new QLabel(_messageBox);
  _status->setObjectName(named("-status"));
  _status->setTextFormat(Qt::PlainText);
  _status->setWordWrap(true);
  _status->setAlignment(Qt::AlignCenter);
  _status->setStyleSheet(QStringLiteral("color: #EDE3D0; background: transparent; border: none;"));
  box->addWidget(_status);
  _retry = new UiButton(QStringLiteral("Retry"), _messageBox);
  _retry->setObjectName(named("-retry"));
  _retry->setKind("outlined");
  selectionOnClick(_retry, onRefresh);
  box->addWidget(_retry, 0, Qt::AlignHCenter);
  _refreshEmpty = new UiButton(QStringLiteral("Refresh"), _messageBox);
  _refreshEmpty->setObjectName(named("-refresh-empty"));
  _refreshEmpty->setKind("outlined");
  selectionOnClick(_refreshEmpty, onRefresh);
  box->addWidget(_refreshEmpty, 0, Qt::AlignHCenter);
  col->addWidget(_messageBox);
  _list = new QWidget(column);
  _listLayout = new QVBoxLayout(_list);
  _listLayout->setContentsMargins(0, 0, 0, 0);
  _listLayout->setSpacing(12);
  col->addWidget(_list);
  // A slot of its own keeps the footer's place below the list, so setFooter can swap the widget
  // without knowing its position in the column.
  auto* footerSlot = new QWidget(column);
  _footerSlot = new QVBoxLayout(footerSlot);
  _footerSlot->setContentsMargins(0, 0, 0, 0);
  col->addWidget(footerSlot);
  col->addStretch(1);
  centre->addStretch(1);
  // The large stretch lets the column take nearly all the width until it reaches its 620 maximum;
  // beyond that the two side stretches share the rest equally and centre it.
  centre->addWidget(column, 100);
  centre->addStretch(1);
  scroll->setWidget(holder);
  outer->addWidget(scroll, 1);
  // Starts in the loading state with no cards. This has to come last, as present touches the
  // widgets created above.
  present(true, std::nullopt, {});
}

// Takes over the widget; null just removes the current footer. The old one is deleted at once, so
// the same widget must not be passed twice in a row. Its visibility is settled by the next present
// call.
void SelectionListPage::setFooter(QWidget* footer) {
  if (_footer != nullptr) delete _footer;
  _footer = footer;
  if (_footer != nullptr) _footerSlot->addWidget(_footer);
}

void SelectionListPage::addSoundButton(GameUiSettings& settings) {
  auto* mute = new SoundMuteButton(settings, this);
  _bar->addWidget(mute);
}

// Loading outranks an error, and an error outranks the cards. Cards from the previous call may be
// passed again and survive: going from A, B to B, C deletes A, keeps B and adopts C. Pointers must
// not be null, and a card left out must not be used afterwards.
void SelectionListPage::present(bool loading, const std::optional<std::string>& error,
                                const std::vector<SelectionCard*>& cards) {
  _refresh->setEnabled(!loading);
  // takeAt hands over the layout item but leaves its widget alive under _list, so the item is
  // deleted here and the widget is handled separately.
  while (QLayoutItem* item = _listLayout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      const bool kept = std::find(cards.begin(), cards.end(), w) != cards.end();
      // Deletion waits for the event loop, because this call may come from a click handler of the
      // very card being dropped.
      if (!kept) w->deleteLater();
    }
    delete item;
  }
  const bool showCards = !loading && !error && !cards.empty();
  for (SelectionCard* card : cards) {
    card->setParent(_list);
    _listLayout->addWidget(card);
    // Must follow setParent, which hides a widget when its parent changes. During loading or an
    // error the cards are kept but hidden.
    card->setVisible(showCards);
  }
  const bool empty = !loading && !error && cards.empty();
  _loading->setVisible(loading);
  _status->setText(error   ? displayText(QString::fromStdString(*error))
                   : empty ? displayText(_texts.emptyMessage)
                           : QString());
  _messageBox->setVisible(!loading && (error || empty));
  _retry->setVisible(!loading && error.has_value());
  _refreshEmpty->setVisible(empty);
  // The footer also appears under an empty list, not just under cards.
  if (_footer != nullptr) _footer->setVisible(!loading && !error);
}

void SelectionListPage::paintEvent(QPaintEvent*) {
  // The title scene and its veil lie behind the page.
  QPainter p(this);
  // An opaque base, so any area the backdrop leaves uncovered shows near-black.
  p.fillRect(rect(), QColor(0x0A, 0x08, 0x06));
}

}  // namespace quill::client
