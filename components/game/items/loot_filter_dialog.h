#pragma once
// The loot filter the Q hold opens: which ground loot the hero's automatic
// pickups take. A display-free state holds the edited filter, kept within
// the filter's bounds, and sends it to the world as the hero's new filter;
// the dialog is a thin form over it.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "sim/items/loot_filter_config.h"
#include "sim/protocol/messages_items.h"

class QCheckBox;
class QSpinBox;

namespace quill::client {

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

 private:
  LootFilterDialogState _state;
};

}  // namespace quill::client
