#pragma once
// The chat window over the lower left of the game view while the chat line
// is open: a row of tabs (Default, Server Log, one per whisper partner with
// its unread mark and a close cross) over the lines of the selected view.
// A thin widget over `ChatState`; it follows the state's revision. Every
// line is plain text in its channel's colour.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class QHBoxLayout;
class QListWidget;
class QTimer;

namespace quill::client {

class ChatState;

class ChatPanel final : public QWidget {
 public:
  // `state` outlives the panel. `blockSender` asks to block the sender of a
  // received line the player right-clicked (none: no block entry).
  ChatPanel(ChatState& state, std::function<void(const std::string& name)> blockSender, QWidget* parent = nullptr);

  // Asks to report a received line the player right-clicked: its sender,
  // channel and text (unset: no report entry).
  using ReportLine = std::function<void(const std::string& name, const std::string& channel, const std::string& text)>;
  void setReportLine(ReportLine report) { _reportLine = std::move(report); }

  // Rebuilds when the state changed since the last look.
  void refresh();
  [[nodiscard]] QListWidget* lines() const { return _lines; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void rebuildTabs();
  void rebuildLines();

  ChatState& _state;
  std::function<void(const std::string&)> _blockSender;
  ReportLine _reportLine;
  QHBoxLayout* _tabs = nullptr;
  QListWidget* _lines = nullptr;
  QTimer* _poll = nullptr;
  std::uint64_t _seen = ~std::uint64_t{0};
};

}  // namespace quill::client
