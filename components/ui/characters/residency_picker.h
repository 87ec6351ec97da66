#pragma once
// The page right after a new character is made: the town it starts in and
// wakes in after death. Answers the chosen land id, or none when left.
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QLabel;

namespace quill::client {

class UiButton;

struct ResidencyCard {
  const char* landId;
  const char* townName;
  const char* description;
};

inline constexpr ResidencyCard kResidencyCards[] = {
    {"niflheim", "Kaldvik", "A timber village on a frozen fjord."},
    {"kemet", "Waset", "A river town between the dunes and the tombs."},
    {"mainland", "Quill Watch", "The walled city above the Quillmoor."},
};

class ResidencyPickerPage final : public QWidget {
 public:
  explicit ResidencyPickerPage(std::function<void(std::optional<std::string>)> chosen, QWidget* parent = nullptr);
  void select(int index);
  void confirm();
  [[nodiscard]] int selected() const { return _selected; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void(std::optional<std::string>)> _chosen;
  int _selected = 0;
  std::vector<UiButton*> _cards;
  UiButton* _confirm = nullptr;
};

}  // namespace quill::client
