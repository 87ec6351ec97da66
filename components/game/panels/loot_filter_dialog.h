#pragma once
// The loot filter the Q hold (and the settings) open: which ground loot the
// hero's automatic pickups take. A display-free state holds the filter,
// kept within its bounds, and sends it to the world as the hero's new filter
// at every change; the dialog is a painted panel over it: two ladders for
// gear, a chip per wand element, pickup switches and a footer to reset.
#include <QDialog>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/game/panels/inventory_rules.h"
#include "sim/items/loot_filter_config.h"
#include "sim/protocol/messages_items.h"

namespace quill::client {

// "Group 3 and higher", or "Every group is picked up" at 0.
[[nodiscard]] std::string lootFilterGroupSummary(std::int64_t minGroup);
// The material's name then " and better", or "Every material is picked up" at 0.
[[nodiscard]] std::string lootFilterTierSummary(std::int64_t minMaterialTier);
// "4 / 6 picked up".
[[nodiscard]] std::string lootFilterWandsSummary(const sim::LootFilterConfig& filter);
// The second line of the known-recipes switch, by its state.
[[nodiscard]] std::string lootFilterSkipKnownLine(bool skipKnown);

// How a ladder step looks against the chosen one.
enum class LadderStepLook { chosen, included, excluded };
[[nodiscard]] LadderStepLook ladderStepLook(std::int64_t step, std::int64_t value);

class LootFilterDialogState {
 public:
  using Submit = std::function<void(const sim::SetLootFilterIntent&)>;
  LootFilterDialogState(const sim::LootFilterConfig& current, Submit submit);

  void setMinGroup(std::int64_t group);
  void setMinMaterialTier(std::int64_t tier);
  void setPickConsumables(bool on) { _edited.pickConsumables = on; }
  void setPickGold(bool on) { _edited.pickGold = on; }
  void setPickUniques(bool on) { _edited.pickUniques = on; }
  void setAutoReadRecipes(bool on) { _edited.autoReadRecipes = on; }
  void setSkipKnownRecipes(bool on) { _edited.skipKnownRecipes = on; }
  // Wand elements in the order the screen shows them; a name no wand has is ignored.
  void setWandElementExcluded(const std::string& element, bool excluded);
  [[nodiscard]] bool wandElementExcluded(const std::string& element) const;
  // Back to the filter that picks up everything.
  void reset() { _edited = sim::LootFilterConfig{}; }
  [[nodiscard]] bool canReset() const { return !(_edited == sim::LootFilterConfig{}); }

  [[nodiscard]] const sim::LootFilterConfig& edited() const { return _edited; }
  [[nodiscard]] bool changed() const { return !(_edited == _initial); }
  // Sends the edited filter as the local hero's; nothing when unchanged.
  // True when it was sent.
  bool save();

 private:
  sim::LootFilterConfig _initial;
  sim::LootFilterConfig _edited;
  Submit _submit;
};

class LootFilterDialog final : public QDialog {
 public:
  LootFilterDialog(const sim::LootFilterConfig& current, LootFilterDialogState::Submit submit,
                   QWidget* parent = nullptr);
  [[nodiscard]] LootFilterDialogState& state() { return _state; }

  // Where a control stands at the last layout, by its key ("loot-filter-group-3",
  // "loot-filter-tier-0", "loot-filter-wand-fire", "loot-filter-gold",
  // "loot-filter-consumables", "loot-filter-uniques",
  // "loot-filter-auto-read-recipes", "loot-filter-skip-known-recipes",
  // "loot-filter-reset", "loot-filter-done", "loot-filter-close"); empty
  // when there is none.
  [[nodiscard]] QRectF controlRect(const QString& key) const;
  [[nodiscard]] QRectF panelRect() const { return _panel; }
  // The part between the header and the footer where the sections scroll.
  [[nodiscard]] QRectF bodyRect() const { return _body; }
  [[nodiscard]] double scroll() const { return _scroll; }
  [[nodiscard]] double maxScroll() const { return _maxScroll; }
  void scrollBy(double dy);
  // What the pointer resting there is told, translated; empty where nothing is said.
  [[nodiscard]] QString tooltipAt(QPointF point) const;
  void relayout();

 protected:
  bool event(QEvent* event) override;
  // Follows the view it is drawn over when that view changes size.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct Section {
    QRectF box;
    std::string title;
    std::string trailing;
  };
  // Runs the control under the key; false for none.
  bool press(const QString& key);
  [[nodiscard]] std::optional<QString> keyAt(QPointF point) const;

  LootFilterDialogState _state;
  QRectF _panel;
  QRectF _body;
  double _scroll = 0;
  double _maxScroll = 0;
  double _header = 56;
  // The shared panel frame for the window's size: the header's sizes.
  PanelFrame _frame;
  std::vector<Section> _sections;
  std::vector<std::pair<QString, QRectF>> _controls;
  std::optional<QString> _pressed;
};

}  // namespace quill::client
