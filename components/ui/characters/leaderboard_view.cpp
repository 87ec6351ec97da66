/*
 * Shows the leaderboard and turns clicks into calls on the service that the view owns. Chips,
 * combo boxes and buttons change the service, and its notification comes back through the
 * subscription to refresh(), which sets the controls, the message and the rows from the service's
 * state. The constructor has to build the widgets before it subscribes, because refresh() uses
 * them without null checks. The page around the view adds the way back and, where an account is
 * available, the sign-in and sign-out buttons, which reload the rows through the view's service.
 */
#include "components/ui/characters/leaderboard_view.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <vector>

#include "client/core/game_sfx.h"
#include "client/l10n/l10n.h"
#include "client/ui/ui_text.h"
#include "components/ui/characters/account_pages.h"
#include "sim/progression/hunter_class.h"

namespace quill::client {
namespace {

constexpr char16_t kRefreshGlyph = 0xE5D5;

QString leaderboardQ(const std::string& text) {
  return QString::fromStdString(text);
}

// Zeros fill the number up to six digits, so a colour with a small red part keeps its length:
// 0x00A0FF gives "#00a0ff" and not "#a0ff".
QString hex(std::uint32_t rgb) {
  return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0'));
}

// The button is also the context of the connection, so the connection and the captured action go
// when the button does.
void leaderboardOnClick(QAbstractButton* button, std::function<void()> action) {
  QObject::connect(button, &QAbstractButton::clicked, button, [action] { GameSfx::withClick(action)(); });
}

// Plain text matters here: a character's name or an error sentence that contains markup is shown
// letter by letter and not read as rich text.
QLabel* plainLabel(QWidget* parent, const QString& style) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setStyleSheet(style);
  return label;
}

// Checkable because refresh() marks the current choice with setChecked().
UiButton* chip(const char* label, const QString& key, QWidget* parent) {
  auto* b = new UiButton(QString::fromUtf8(label), parent);
  b->setObjectName(key);
  b->setCheckable(true);
  b->setKind("segment");
  return b;
}

// The rows' frame and inner margin; the headings sit as far in, so each
// heading stands over its column.
constexpr int kRowBorder = 1;
constexpr int kRowMargin = 10;
constexpr int kColumnSpacing = 10;

// The widest of the texts in the label's own font, with a little air.
int columnWidth(const std::vector<QLabel*>& labels, int least) {
  // Works on the texts and not on the labels' present widths, so a column can shrink again when a
  // later board has shorter numbers. With a least width of 28, a text 30 pixels wide gives 36, and
  // one of 20 gives 26, which the least width raises to 28.
  int widest = least;
  for (QLabel* label : labels) {
    // Polishing applies the style sheet's font. Without it a new label would be measured in the
    // default font, and bold digits could be cut.
    label->ensurePolished();
    widest = std::max(widest, label->fontMetrics().horizontalAdvance(label->text()) + 6);
  }
  return widest;
}

// These two arrays must keep the order in which the constructor adds the chips, since refresh()
// matches chip and value by index.
constexpr std::array<LeaderboardSource, 2> kSources = {LeaderboardSource::global, LeaderboardSource::device};
constexpr std::array<LeaderboardCategory, 3> kCategories = {
    LeaderboardCategory::level, LeaderboardCategory::proficiency, LeaderboardCategory::pvpKillsWeek};

}  // namespace

// `signIn` may be empty; the view then keeps its own sign-in button hidden.
LeaderboardView::LeaderboardView(LeaderboardSource source, LeaderboardFunctions functions,
                                 std::function<void(std::function<void(bool)>)> signIn, QWidget* parent)
    : QWidget(parent), _signIn(std::move(signIn)) {
  setObjectName(QStringLiteral("leaderboard-view"));
  // The service derives from enable_shared_from_this, which needs an object that a shared_ptr
  // already owns.
  _service = std::make_shared<LeaderboardService>(source, std::move(functions));
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(8);

  auto* sources = new QHBoxLayout;
  for (const auto& [s, label] :
       {std::pair{LeaderboardSource::global, "Global"}, std::pair{LeaderboardSource::device, "This device"}}) {
    auto* b =
        chip(label, QStringLiteral("leaderboard-source-") + leaderboardQ(std::string(leaderboardSourceName(s))), this);
    // The init capture copies the structured binding, so each chip keeps its own source after the
    // loop's temporary list is gone.
    leaderboardOnClick(b, [this, s = s] { _service->setSource(s); });
    sources->addWidget(b);
    _sourceChips.push_back(b);
  }
  sources->addStretch(1);
  _refresh = new UiButton(QString(), this, kRefreshGlyph);
  _refresh->setObjectName(QStringLiteral("leaderboard-refresh"));
  _refresh->setTooltipSource(QStringLiteral("Refresh"));
  _refresh->setKind("flat");
  leaderboardOnClick(_refresh, [this] { _service->refresh(); });
  sources->addWidget(_refresh);
  layout->addLayout(sources);

  auto* categories = new QHBoxLayout;
  for (const auto& [c, label] :
       {std::pair{LeaderboardCategory::level, "Level"}, std::pair{LeaderboardCategory::proficiency, "Proficiencies"},
        std::pair{LeaderboardCategory::pvpKillsWeek, "PvP kills this week"}}) {
    auto* b = chip(
        label, QStringLiteral("leaderboard-category-") + leaderboardQ(std::string(leaderboardCategoryName(c))), this);
    leaderboardOnClick(b, [this, c = c] { _service->setCategory(c); });
    categories->addWidget(b);
    _categoryChips.push_back(b);
  }
  categories->addStretch(1);
  layout->addLayout(categories);

  auto* filters = new QHBoxLayout;
  _classFilter = new QComboBox(this);
  _classFilter->setObjectName(QStringLiteral("leaderboard-class-filter"));
  // This entry carries an empty id. The handler below turns that into no filter, and refresh()
  // looks up the same empty id when no class is set.
  _classFilter->addItem(displayText(QStringLiteral("All classes")), QString());
  for (const std::string& id : leaderboardClassOptions()) {
    const sim::HunterClass c = sim::hunterClassFromId(std::string_view(id));
    const std::string label =
        c == sim::HunterClass::none ? std::string("Unclassified") : std::string(sim::hunterClassDisplayName(c));
    _classFilter->addItem(displayText(leaderboardQ(label)), leaderboardQ(id));
  }
  // `activated` comes only from the user's choice and not from setCurrentIndex(), so refresh() can
  // set the index without calling the service again.
  connect(_classFilter, &QComboBox::activated, this, [this](int index) {
    const QString id = _classFilter->itemData(index).toString();
    _service->setClassFilter(id.isEmpty() ? std::nullopt : std::optional<std::string>(id.toStdString()));
  });
  filters->addWidget(_classFilter);
  _skillFilter = new QComboBox(this);
  _skillFilter->setObjectName(QStringLiteral("leaderboard-skill-filter"));
  for (const std::string_view id : leaderboardSkills()) {
    _skillFilter->addItem(displayText(leaderboardQ(leaderboardSkillLabel(id))), leaderboardQ(std::string(id)));
  }
  connect(_skillFilter, &QComboBox::activated, this, [this](int index) {
    const QString id = _skillFilter->itemData(index).toString();
    if (!id.isEmpty()) _service->setSkill(id.toStdString());
  });
  filters->addWidget(_skillFilter);
  filters->addStretch(1);
  layout->addLayout(filters);

  auto* heading = new QHBoxLayout;
  heading->setContentsMargins(kRowBorder + kRowMargin, 0, kRowBorder + kRowMargin, 0);
  heading->setSpacing(kColumnSpacing);
  const QString headStyle = QStringLiteral("color: #A89880; font-weight: bold;");
  _rankHeading = plainLabel(this, headStyle);
  _rankHeading->setObjectName(QStringLiteral("leaderboard-rank-heading"));
  _rankHeading->setText(QStringLiteral("#"));
  heading->addWidget(_rankHeading);
  auto* nameHead = plainLabel(this, headStyle);
  nameHead->setText(displayText(QStringLiteral("Character")));
  heading->addWidget(nameHead, 1);
  _valueHeading = plainLabel(this, headStyle);
  _valueHeading->setObjectName(QStringLiteral("leaderboard-value-heading"));
  _valueHeading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  heading->addWidget(_valueHeading);
  layout->addLayout(heading);

  // One label serves the loading, error and empty texts; refresh() gives it the text and an object
  // name to match.
  _message = plainLabel(this, QStringLiteral("color: #EDE3D0;"));
  _message->setObjectName(QStringLiteral("leaderboard-error"));
  _message->setAlignment(Qt::AlignCenter);
  _message->setWordWrap(true);
  layout->addWidget(_message);
  _signInButton = new UiButton(QStringLiteral("Sign in"), this);
  _signInButton->setObjectName(QStringLiteral("leaderboard-sign-in"));
  _signInButton->setKind("filled");
  leaderboardOnClick(_signInButton, [this] {
    if (!_signIn) return;
    // The sign-in answers later, when the view may be gone. The QPointer is null by then, and the
    // answer is dropped; a refused sign-in leaves the board as it was.
    QPointer<LeaderboardView> self(this);
    _signIn([self](bool signedIn) {
      if (self && signedIn) self->_service->refresh();
    });
  });
  layout->addWidget(_signInButton, 0, Qt::AlignHCenter);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("leaderboard-list"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral(
      "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
  _list = new QWidget(scroll);
  _rows = new QVBoxLayout(_list);
  _rows->setContentsMargins(0, 0, 0, 0);
  _rows->setSpacing(4);
  // This stretch stays the last item of the layout: it pushes a short list to the top, and
  // refresh() inserts the rows before it.
  _rows->addStretch(1);
  scroll->setWidget(_list);
  layout->addWidget(scroll, 1);

  // The subscription comes before the first load so that its notifications are seen. The direct
  // refresh() draws the state from before any load.
  _subscription = Subscription(*_service, [this] { refresh(); });
  refresh();
  _service->refresh();
}

LeaderboardView::~LeaderboardView() {
  // The service is shared and can outlive the view if someone else still holds it, so it is told
  // that its screen has gone.
  _service->dispose();
}

// Runs once from the constructor and then on each notification. Rows are thrown away and built
// anew, so no pointer to a row or its labels may be kept between calls.
void LeaderboardView::refresh() {
  const LeaderboardService& s = *_service;
  for (std::size_t i = 0; i < _sourceChips.size(); ++i) _sourceChips[i]->setChecked(kSources[i] == s.source());
  for (std::size_t i = 0; i < _categoryChips.size(); ++i) {
    _categoryChips[i]->setChecked(kCategories[i] == s.query().category);
  }
  _refresh->setEnabled(!s.loading());
  // findData() answers -1 for an id that is not in the list; the max() below turns that into the
  // first entry, "All classes".
  const int classIndex = _classFilter->findData(leaderboardQ(s.query().classId.value_or("")));
  _classFilter->setCurrentIndex(std::max(0, classIndex));
  _skillFilter->setVisible(s.query().category == LeaderboardCategory::proficiency);
  _skillFilter->setCurrentIndex(std::max(0, _skillFilter->findData(leaderboardQ(s.query().skillOrSword()))));
  _valueHeading->setText(displayText(leaderboardQ(s.valueHeading())));

  QString message;
  QString key = QStringLiteral("leaderboard-loading");
  // The order of the cases decides what is shown. A load without rows says so even if an earlier
  // error is still set; a load over older rows shows no loading text; with rows and no error the
  // message stays empty and the label is hidden.
  if (s.loading() && s.entries().empty()) {
    message = QStringLiteral("Loading…");
  } else if (s.error()) {
    message = leaderboardQ(*s.error());
    key = QStringLiteral("leaderboard-error");
  } else if (s.entries().empty()) {
    message = leaderboardQ(s.emptyText());
    key = QStringLiteral("leaderboard-empty");
  }
  // With no message the name is still "leaderboard-loading", so whoever looks the label up by name
  // must also ask whether it is visible.
  _message->setObjectName(key);
  _message->setText(displayText(message));
  _message->setVisible(!message.isEmpty());
  _signInButton->setVisible(s.needsSignIn() && _signIn != nullptr);

  // Stops at one item, the stretch. takeAt() hands over the layout item only, so the row widget is
  // deleted separately, and its labels go with it as children.
  while (_rows->count() > 1) {
    QLayoutItem* item = _rows->takeAt(0);
    delete item->widget();
    delete item;
  }
  // While a refresh runs the previous rows stay; an error shows none.
  std::vector<QLabel*> ranks{_rankHeading};
  // The headings are measured together with the numbers, so a long heading widens its column too.
  std::vector<QLabel*> values{_valueHeading};
  // Every rank and every value gets the room of the widest, so the columns
  // line up under their headings and no number is cut.
  auto fitColumns = [&] {
    const int rankWidth = columnWidth(ranks, 28);
    const int valueWidth = columnWidth(values, 40);
    for (QLabel* l : ranks) l->setFixedWidth(rankWidth);
    for (QLabel* l : values) l->setFixedWidth(valueWidth);
  };
  // No rows follow an error, but the value heading may have changed its text above and still needs
  // its width.
  if (s.error()) return fitColumns();
  int at = 0;
  for (const LeaderboardEntry& e : s.entries()) {
    auto* row = new QFrame(_list);
    // The style rule below selects this very name: rank 3 gives "QFrame#leaderboard-row-3".
    row->setObjectName(QStringLiteral("leaderboard-row-") + QString::number(e.rank));
    // The row's labels are frames too: a plain "QFrame" rule would paint
    // each of them again over the row, and a translucent one shows as bars.
    row->setStyleSheet(
        (e.mine ? QStringLiteral("QFrame#%1 { background: rgba(212,168,75,31); border: 1px solid #D4A84B;"
                                 " border-radius: 6px; }")
                : QStringLiteral("QFrame#%1 { background: rgba(30,22,16,220); border: 1px solid #6B5340;"
                                 " border-radius: 6px; }"))
            .arg(row->objectName()));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(kRowMargin, 6, kRowMargin, 6);
    h->setSpacing(kColumnSpacing);
    auto* rank = plainLabel(
        row, QStringLiteral("color: %1; font-weight: bold; border: none;").arg(hex(leaderboardRankColor(e.rank))));
    rank->setObjectName(QStringLiteral("leaderboard-row-rank"));
    rank->setText(QString::number(e.rank));
    ranks.push_back(rank);
    h->addWidget(rank);
    auto* texts = new QVBoxLayout;
    auto* name = plainLabel(row, QStringLiteral("color: #EDE3D0; border: none;"));
    name->setObjectName(QStringLiteral("leaderboard-row-name"));
    // The character's name is shown as it is, without displayText(), because it is not one of the
    // screen's own texts.
    name->setText(leaderboardQ(e.name));
    texts->addWidget(name);
    auto* detail = plainLabel(row, QStringLiteral("color: #A89880; font-size: 11px; border: none;"));
    // The pattern goes through displayText() before the placeholders are filled, so the lookup
    // sees the fixed sentence and not one with a level and class in it.
    detail->setText(displayText(QStringLiteral("Lv {level} - {className}"))
                        .replace(QStringLiteral("{level}"), QString::number(e.level))
                        .replace(QStringLiteral("{className}"), displayText(leaderboardQ(e.className()))));
    texts->addWidget(detail);
    h->addLayout(texts, 1);
    auto* value = plainLabel(row, QStringLiteral("color: #D4A84B; font-weight: bold; border: none;"));
    value->setObjectName(QStringLiteral("leaderboard-row-value"));
    value->setText(QString::number(e.value));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    values.push_back(value);
    h->addWidget(value);
    // `at` counts the rows put in so far, which keeps them in the service's order and the stretch
    // below them.
    _rows->insertWidget(at++, row);
    // A child made under a parent that is already visible starts hidden.
    row->show();
  }
  fitColumns();
}

LeaderboardPage::LeaderboardPage(LeaderboardSource source, LeaderboardFunctions functions, AccountAccess account,
                                 std::function<void()> back, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("leaderboard-page"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 12, 12, 12);
  auto* bar = new QHBoxLayout;
  auto* backButton = new UiButton(QStringLiteral("Back"), this);
  backButton->setObjectName(QStringLiteral("leaderboard-back-button"));
  backButton->setKind("flat");
  // `back` may be empty; the button then does nothing more than click.
  leaderboardOnClick(backButton, [back] {
    if (back) back();
  });
  bar->addWidget(backButton);
  auto* title = new UiText(QStringLiteral("Leaderboards"), this);
  title->setStyleSheet(QStringLiteral("color: #EDE3D0; font-size: 22px;"));
  bar->addWidget(title, 1, Qt::AlignCenter);
  std::function<void(std::function<void(bool)>)> signIn;
  // Without an account `signIn` stays empty, and the view hides its button even when the error
  // asks for a sign-in.
  if (account.available()) {
    QPointer<LeaderboardPage> self(this);
    // The view's own "Sign in" and the page's account buttons reload the rows.
    auto reload = [self] {
      // `_view` is checked as well because this callback is handed out before the view below is
      // made.
      if (self && self->_view) self->_view->service().refresh();
    };
    bar->addWidget(new AccountSignInButton(account, reload, this));
    bar->addWidget(new AccountLogoutButton(account, reload, this));
    // Passes on a test of whether the page still exists, a way to open the sign-in over it and the
    // receiver of the answer. If the page has gone when the sign-in should open, the answer is
    // false.
    signIn = [self, account](std::function<void(bool)> done) {
      ensureAccountSignedIn(
          account, [self] { return !self.isNull(); },
          [self, account](std::function<void(bool)> answer) {
            if (!self) return answer(false);
            openAccountSignIn(self, account, std::move(answer));
          },
          std::move(done));
    };
  }
  outer->addLayout(bar);
  auto* centre = new QHBoxLayout;
  _view = new LeaderboardView(source, std::move(functions), std::move(signIn), this);
  _view->setMaximumWidth(640);
  centre->addStretch(1);
  // The view takes nearly the whole width until it reaches 640 pixels; after that the two
  // stretches share the rest. In a row 976 wide, about 168 pixels stay free on each side.
  centre->addWidget(_view, 100);
  centre->addStretch(1);
  outer->addLayout(centre, 1);
}

void LeaderboardPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The gradient spans the present height, so it is made anew at each paint: on a page 500 high
  // the middle colour lies at 275.
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0.0, QColor(0x1A, 0x14, 0x10));
  g.setColorAt(0.55, QColor(0x24, 0x1C, 0x16));
  g.setColorAt(1.0, QColor(0x0C, 0x0A, 0x08));
  p.fillRect(rect(), g);
}

}  // namespace quill::client
