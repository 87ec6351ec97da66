/*
 * Drives the exchange desk as a text menu in steps: pick what to give, pick what to get, then type
 * how many if more than one unit is affordable. The step isn't stored; it follows from whether
 * `_give`, `_get` and the number entry are set. `model` describes the current step, and `choose`,
 * `onTypedKey` and `onTab` move between steps. A finished choice goes out through the `submit`
 * port as an intent, and the bag is only read here.
 */
#include "components/game/panels/exchange_screen.h"

#include <algorithm>

#include "components/game/panels/npc_proxies.h"
#include "sim/economy/npc_trade.h"
#include "sim/protocol/actor_binding.h"
#include "sim/protocol/messages_quest.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

const sim::ExchangeOffer* offerOf(const sim::ExchangeDesk& desk, std::int64_t giveItemId) {
  for (const sim::ExchangeOffer& o : desk.offers) {
    if (o.giveItemId == giveItemId) return &o;
  }
  return nullptr;
}

}  // namespace

bool ExchangeScreenState::openDesk(const std::string& npcId, std::string title) {
  const sim::ExchangeDesk* desk = sim::NpcExchange::deskFor(npcId);
  // A failed lookup returns before anything is touched, so a desk that is already open stays as it
  // was. Success drops the choices and any number entry from the last visit.
  if (desk == nullptr) return false;
  _desk = desk;
  _npcId = npcId;
  _title = title.empty() ? std::string("Exchange") : std::move(title);
  _give.reset();
  _get.reset();
  _count.end();
  return true;
}

bool ExchangeScreenState::openFor(const NpcScreenRequest& request) {
  if (request.screen != NpcScreen::exchange) return false;
  return openDesk(request.npcId, request.title);
}

void ExchangeScreenState::close() {
  _desk = nullptr;
  _give.reset();
  _get.reset();
  _count.end();
}

// Adds up all rows of the class, since one item may lie in several stacks: rows of 4 and 3 count
// as 7. Without a hero the answer is 0.
std::int64_t ExchangeScreenState::held(std::int64_t itemClassId) const {
  const sim::HeadlessActor* hero = _ports.hero ? _ports.hero() : nullptr;
  if (hero == nullptr) return 0;
  std::int64_t n = 0;
  for (const sim::HeadlessInventoryEntry& row : hero->inventory) {
    if (row.itemClassId == itemClassId) n += row.count;
  }
  return n;
}

std::int64_t ExchangeScreenState::unitsAffordable(std::int64_t giveItemId) const {
  // A cost below 1 would make the division meaningless, or divide by zero. With a cost of 3 and 10
  // held, the result is 3 units, capped at the bulk limit.
  if (_desk == nullptr || _desk->costCount < 1) return 0;
  return std::min(held(giveItemId) / _desk->costCount, sim::NpcTradeAuthority::kMaxBulkQuantity);
}

PanelScreenModel ExchangeScreenState::model() const {
  PanelScreenModel m;
  if (_desk == nullptr) return m;
  m.title = _title;
  if (!_give) {
    m.text = _desk->summary + ".";
    // Options keep the order of the desk's offers, because `choose` uses the picked index directly
    // on that list.
    for (const sim::ExchangeOffer& o : _desk->offers) {
      m.options.push_back(_desk->nameOf(o.giveItemId) + " (you have " + std::to_string(held(o.giveItemId)) + ")");
    }
    m.footer = "Pick what you give";
    return m;
  }
  const std::string give = _desk->nameOf(*_give);
  if (_count.active() && _get) {
    m.text = "How many? Each is " + std::to_string(_desk->costCount) + " " + give + " for 1 " + _desk->nameOf(*_get) +
             " (up to " + std::to_string(_count.maximum()) + "): " + _count.text();
    m.footer = kNumberEntryFooter;
    return m;
  }
  m.text = std::to_string(_desk->costCount) + " " + give + " for 1 of these (you have " + std::to_string(held(*_give)) +
           "):";
  if (const sim::ExchangeOffer* o = offerOf(*_desk, *_give)) {
    for (const std::int64_t get : o->getItemIds) m.options.push_back(_desk->nameOf(get));
  }
  // Comes after the get items, so its index equals their number; `choose` recognises it by that.
  // With four items, indexes 0 to 3 pick one and 4 goes back.
  m.options.emplace_back("Back");
  m.footer = "Tab back";
  return m;
}

bool ExchangeScreenState::choose(std::size_t index) {
  if (_desk == nullptr) return false;
  if (!_give) {
    if (index >= _desk->offers.size()) return false;
    _give = _desk->offers[index].giveItemId;
    return true;
  }
  const sim::ExchangeOffer* o = offerOf(*_desk, *_give);
  if (o == nullptr) return false;
  if (index == o->getItemIds.size()) {
    onTab();
    return true;
  }
  if (index > o->getItemIds.size()) return false;
  const std::int64_t get = o->getItemIds[index];
  const std::int64_t most = unitsAffordable(*_give);
  // One unit or none affordable: the world answers at once (a trade or what
  // is short); more are asked for.
  if (most <= 1) return trade(get, 1);
  _get = get;
  _count.begin(1, most, 1);
  return true;
}

// Undoes one step: an active number entry returns to the get list, and the get list returns to the
// give list. On the give list nothing changes.
void ExchangeScreenState::onTab() {
  if (_count.active()) {
    _count.end();
    _get.reset();
    return;
  }
  _give.reset();
}

bool ExchangeScreenState::onTypedKey(engine::LogicalKey key) {
  const PanelNumberEntry::Typed typed = _count.typeKey(key);
  if (typed == PanelNumberEntry::Typed::confirm && _count.acceptable() && _get) {
    // The number and the item are copied out before the entry is ended and `_get` cleared. `_give`
    // stays set, so `trade` can still use it and the player lands back on the get list.
    const std::int64_t units = *_count.value();
    const std::int64_t get = *_get;
    _count.end();
    _get.reset();
    (void)trade(get, units);
  }
  // `typeKey` may have ended the entry itself; a leftover `_get` would then belong to no step.
  if (!_count.active()) _get.reset();
  return typed != PanelNumberEntry::Typed::ignored;
}

// Checks the range of units but not what the hero holds. True means the intent was submitted, not
// that the trade succeeded.
bool ExchangeScreenState::trade(std::int64_t getItemId, std::int64_t units) {
  if (_desk == nullptr || !_give || !_ports.submit) return false;
  if (units < 1 || units > sim::NpcTradeAuthority::kMaxBulkQuantity) return false;
  const std::string actor = sim::submitIntentActorId(_ports.actorId ? _ports.actorId() : std::string());
  _ports.submit(sim::SimIntent(sim::StoryChoiceIntent{actor, _npcId, sim::ExchangeDesk::nodeIdFor(*_give),
                                                      sim::ExchangeDesk::choiceIdFor(getItemId), units}));
  return true;
}

}  // namespace quill::client
