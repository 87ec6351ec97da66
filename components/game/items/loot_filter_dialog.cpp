/*
 * Edits a copy of the loot filter and hands it over when the player saves. The dialog fills its
 * boxes from the state once, while it is built; from then on each box writes its changes into the
 * state through a setter, and nothing flows back from the state to the boxes. Saving calls the
 * submit callback only when the edited filter differs from the one it started with or last sent.
 */
#include "components/game/items/loot_filter_dialog.h"

#include "app/l10n/l10n.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "components/game/solo_world.h"

namespace quill::client {
namespace {

// The element's name as the interface words it; the id itself for one it does not know.
QString wandElementLabel(const std::string& element) {
  // These are English source texts; the dialog passes the chosen one through L10n::render.
  static constexpr std::pair<const char*, const char*> kLabels[] = {
      {"blood", "Blood"},         {"fire", "Fire"},   {"ice", "Ice"},
      {"lightning", "Lightning"}, {"earth", "Earth"}, {"death", "Death"},
  };
  for (const auto& [id, label] : kLabels) {
    if (element == id) return QString::fromLatin1(label);
  }
  return QString::fromStdString(element);
}

}  // namespace

// Both copies start from the same sanitized filter, so a value that sanitizing corrects does not
// count as an edit. _edited is copied from _initial, which therefore has to stay declared before
// it in the class.
LootFilterDialogState::LootFilterDialogState(const sim::LootFilterConfig& current, Submit submit)
    : _initial(current.sanitized()), _edited(_initial), _submit(std::move(submit)) {}

void LootFilterDialogState::setMinGroup(std::int64_t group) {
  // The explicit type is needed because the literal 0 is an int and the group is 64 bits wide. A
  // group of -3 is stored as 0.
  _edited.minGroup = std::clamp<std::int64_t>(group, 0, sim::LootFilterConfig::kMaxMinGroup);
}

void LootFilterDialogState::setMinMaterialTier(std::int64_t tier) {
  _edited.minMaterialTier = std::clamp<std::int64_t>(tier, 0, sim::LootFilterConfig::kMaxMinMaterialTier);
}

void LootFilterDialogState::setWandElementExcluded(const std::string& element, bool excluded) {
  const auto& names = sim::wandElementNames();
  if (std::find(names.begin(), names.end(), element) == names.end()) return;
  auto& list = _edited.excludedWandElements;
  const auto at = std::find(list.begin(), list.end(), element);
  // At most one of these two branches runs, so the erase never uses an iterator the push_back has
  // invalidated. Excluding a name twice adds it once, and allowing one that is not listed does
  // nothing.
  if (excluded && at == list.end()) list.push_back(element);
  if (!excluded && at != list.end()) list.erase(at);
}

bool LootFilterDialogState::wandElementExcluded(const std::string& element) const {
  const auto& list = _edited.excludedWandElements;
  return std::find(list.begin(), list.end(), element) != list.end();
}

// An empty callback counts as nothing sent and leaves the edits pending. After a send, the filter
// that went out becomes the baseline that changed() compares with.
bool LootFilterDialogState::save() {
  if (!changed() || !_submit) return false;
  sim::SetLootFilterIntent intent;
  intent.actorId = kLocalActorId;
  intent.filter = _edited.sanitized();
  _submit(intent);
  _initial = intent.filter;
  return true;
}

LootFilterDialog::LootFilterDialog(const sim::LootFilterConfig& current, LootFilterDialogState::Submit submit,
                                   QWidget* parent)
    : QDialog(parent), _state(current, std::move(submit)) {
  setObjectName(QStringLiteral("loot-filter-dialog"));
  setWindowTitle(L10n::render(QStringLiteral("Loot filter")));
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(L10n::render(QStringLiteral("What the hero picks up on its own.")), this);
  intro->setTextFormat(Qt::PlainText);
  layout->addWidget(intro);
  auto* form = new QFormLayout();
  layout->addLayout(form);
  const sim::LootFilterConfig& e = _state.edited();
  auto* group = new QSpinBox(this);
  group->setObjectName(QStringLiteral("loot-filter-min-group"));
  // The range comes before the value, since a spin box clamps a value to the range it has at that
  // moment, and the signal is connected last, so the first fill does not call the setter.
  group->setRange(0, static_cast<int>(sim::LootFilterConfig::kMaxMinGroup));
  group->setValue(static_cast<int>(e.minGroup));
  connect(group, &QSpinBox::valueChanged, this, [this](int v) { _state.setMinGroup(v); });
  form->addRow(L10n::render(QStringLiteral("Lowest item group (0: all)")), group);
  auto* tier = new QSpinBox(this);
  tier->setObjectName(QStringLiteral("loot-filter-min-tier"));
  tier->setRange(0, static_cast<int>(sim::LootFilterConfig::kMaxMinMaterialTier));
  tier->setValue(static_cast<int>(e.minMaterialTier));
  connect(tier, &QSpinBox::valueChanged, this, [this](int v) { _state.setMinMaterialTier(v); });
  form->addRow(L10n::render(QStringLiteral("Lowest weapon material (0: all)")), tier);
  const auto check = [&](const char* name, const QString& text, bool on, void (LootFilterDialogState::*set)(bool)) {
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(on);
    // The setter pointer is captured by value because this handler outlives the call to check that
    // made it.
    connect(box, &QCheckBox::toggled, this, [this, set](bool v) { (_state.*set)(v); });
    layout->addWidget(box);
  };
  check("loot-filter-consumables", L10n::render(QStringLiteral("Potions and other consumables")), e.pickConsumables,
        &LootFilterDialogState::setPickConsumables);
  check("loot-filter-gold", L10n::render(QStringLiteral("Gold")), e.pickGold, &LootFilterDialogState::setPickGold);
  check("loot-filter-uniques", L10n::render(QStringLiteral("Unique items")), e.pickUniques,
        &LootFilterDialogState::setPickUniques);
  check("loot-filter-auto-read", L10n::render(QStringLiteral("Read recipes when picked up")), e.autoReadRecipes,
        &LootFilterDialogState::setAutoReadRecipes);
  check("loot-filter-skip-known", L10n::render(QStringLiteral("Leave recipes already known")), e.skipKnownRecipes,
        &LootFilterDialogState::setSkipKnownRecipes);
  auto* wands = new QLabel(L10n::render(QStringLiteral("Leave wands of:")), this);
  layout->addWidget(wands);
  for (const std::string& element : sim::wandElementNames()) {
    auto* box = new QCheckBox(L10n::render(wandElementLabel(element)), this);
    // The object name is built from the raw element id, so it stays the same whatever language the
    // label is shown in.
    box->setObjectName(QStringLiteral("loot-filter-wand-") + QString::fromStdString(element));
    box->setChecked(_state.wandElementExcluded(element));
    // The handler keeps its own copy of the element's name, as it runs long after the loop has
    // ended.
    connect(box, &QCheckBox::toggled, this, [this, element](bool v) { _state.setWandElementExcluded(element, v); });
    layout->addWidget(box);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Save)->setObjectName(QStringLiteral("loot-filter-save"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("loot-filter-cancel"));
  // The toolkit's own labels stay English without its translations; ours name them.
  buttons->button(QDialogButtonBox::Save)->setText(L10n::render(QStringLiteral("Save")));
  buttons->button(QDialogButtonBox::Cancel)->setText(L10n::render(QStringLiteral("Cancel")));
  // The dialog closes as accepted even when save() sent nothing, so accepted alone does not mean
  // that the filter changed.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    (void)_state.save();
    accept();
  });
  // Closing this way never calls save(), so the edits stay in the state unsent.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

}  // namespace quill::client
