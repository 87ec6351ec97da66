#pragma once
// The one layout of the cluster and world pages: the title art over a dark
// backdrop, a heading and subtitle, then a loading line, an error box with
// "Retry", an empty box with "Refresh", or a column of tappable cards, with
// back, log-out and refresh buttons above. It loads nothing: its page hands
// it each state to show and supplies the actions.
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace quill::client {

class GameUiSettings;
class UiButton;

// 0xRRGGBB of a player count against its capacity: red above 85 % full,
// amber above half, else the light text colour; a capacity of 0 is light.
[[nodiscard]] std::uint32_t capacityColor(std::int64_t count, std::int64_t maximum);

struct SelectionCardFields {
  char16_t icon = 0;  // 0: none
  std::string title;
  std::string subtitle;
  std::optional<std::string> detail;
  std::string status;
  std::string statusCaption;
  std::uint32_t accent = 0xD4A84B;
  std::uint32_t statusColor = 0xEDE3D0;
  std::optional<std::string> cornerTag;
  // 0xAARRGGBB; none: muted sand at 60 %.
  std::optional<std::uint32_t> cornerTagColor;
};

// One row: the whole card is the button. Its texts are plain text.
class SelectionCard final : public QPushButton {
 public:
  SelectionCard(SelectionCardFields fields, QWidget* parent = nullptr);
  [[nodiscard]] const SelectionCardFields& fields() const { return _fields; }
  // A new figure on the card as it stands, so a press on it is not lost.
  void setStatus(const std::string& status, std::uint32_t color);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SelectionCardFields _fields;
  QLabel* _status = nullptr;
};

struct SelectionListTexts {
  QString title;
  QString subtitle;
  QString refreshLabel;
  QString emptyMessage;
  QString backLabel;
  // Prefix of the children's object names: "<names>-refresh", "-logout",
  // "-back-button", "-loading", "-status" (the error or empty text), "-retry",
  // "-refresh-empty".
  QString names;
};

class SelectionListPage final : public QWidget {
 public:
  // No `onBack`: no back button.
  SelectionListPage(SelectionListTexts texts, std::function<void()> onRefresh, std::function<void()> onLogout,
                    std::function<void()> onBack = nullptr, QWidget* parent = nullptr);
  // Shows one state; the cards become the list's (the previous ones go).
  // Loading hides the error, the cards and the footer; an error hides the
  // cards and the footer.
  void present(bool loading, const std::optional<std::string>& error, const std::vector<SelectionCard*>& cards);
  // Shown under the cards when not loading and without an error.
  void setFooter(QWidget* footer);
  // The sound mute button, last in the app bar after the refresh button.
  void addSoundButton(GameUiSettings& settings);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SelectionListTexts _texts;
  QHBoxLayout* _bar = nullptr;
  UiButton* _refresh = nullptr;
  QLabel* _loading = nullptr;
  QLabel* _status = nullptr;
  QWidget* _messageBox = nullptr;
  UiButton* _retry = nullptr;
  UiButton* _refreshEmpty = nullptr;
  QWidget* _list = nullptr;
  QVBoxLayout* _listLayout = nullptr;
  QWidget* _footer = nullptr;
  QVBoxLayout* _footerSlot = nullptr;
};

}  // namespace quill::client
