#include "components/game/hud/hud_views.h"

#include "components/game/hud/chat_state.h"
#include "components/game/hud/dungeon_timer_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>
#include <utility>

#include "client/core/diagnostics.h"
#include "client/l10n/l10n.h"
#include "client/settings/game_ui_settings.h"
#include "client/ui/interface_family.h"
#include "client/ui/ui_text.h"
#include "components/game/hud/creature_portrait.h"
#include "components/game/hud/hotbar_view.h"
#include "components/game/hud/hud_rules.h"
#include "components/game/hud/hud_state.h"
#include "components/game/items/ground_loot_layer.h"
#include "components/game/items/item_sprites.h"
#include "components/game/panels/quest_board.h"
#include "engine/cache/images.h"
#include "engine/game/quarry.h"
#include "engine/rendering/paints.h"
#include "engine/text/text_paint.h"
#include "sim/combat/actor_status.h"
#include "sim/combat/regen_rules.h"
#include "sim/core/text.h"
#include "sim/progression/progress_curves.h"
#include "sim/progression/skill_tree.h"
#include "sim/spells/spell_catalog.h"
#include "sim/world/headless_actor.h"

namespace quill::client {
namespace {

using engine::Canvas;
using engine::Color;
using engine::fillOf;
using engine::Paint;
using engine::Rect;
using engine::Vector2;

constexpr const char* kHudFamily = "Noto Sans";
constexpr std::uint32_t kHpArgb = 0xFFC43C3C;
constexpr std::uint32_t kHpTrackArgb = 0xFF2A1212;
constexpr std::uint32_t kManaArgb = 0xFF3B6FBF;
constexpr std::uint32_t kManaTrackArgb = 0xFF121A2A;
constexpr std::uint32_t kShieldArgb = 0xFFFFD21F;
constexpr std::uint32_t kShieldTrackArgb = 0xFF2A2208;
constexpr std::uint32_t kXpArgb = 0xFFD4B43A;
constexpr std::uint32_t kChipPanelArgb = 0xFF342A22;
constexpr std::uint32_t kTrackArgb = 0xFF1B1B22;
constexpr std::uint32_t kTextArgb = 0xFFF4F1E8;
constexpr std::uint32_t kGoldArgb = 0xFFF2C94C;
constexpr std::uint32_t kBannerArgb = 0xFFFFE8A3;
constexpr std::uint32_t kFightArgb = 0xFFFF8A5C;
constexpr std::uint32_t kRiteChipArgb = 0xFFE0B8FF;
// A hunt's chip: the quarry's initial on the quest orange.
constexpr std::uint32_t kQuestChipArgb = 0xFFE5813F;
const std::optional<CreaturePortraitFrames> kNoPortrait;
constexpr std::uint32_t kPassiveChipArgb = 0xFF9FE3F0;

engine::TextStyle hudStyle(double size, std::uint32_t argb, bool bold, HudTextFace face) {
  engine::TextStyle style;
  style.fontFamily = face == HudTextFace::panel ? theme::kCanvasInterfaceFamily : kHudFamily;
  style.fontSize = size;
  style.fontWeight = bold ? 700 : 500;
  style.color = Color::fromArgb32(argb);
  return style;
}

void drawBar(Canvas& canvas, Rect r, double fraction, std::uint32_t argb, std::uint32_t track = kTrackArgb) {
  canvas.drawRect(r, fillOf(track, 0.85));
  const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  if (f > 0) canvas.drawRect(Rect{r.left, r.top, r.left + (r.right - r.left) * f, r.bottom}, fillOf(argb));
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string GameUiTheme::sanitizeDisplayText(const std::string& text) {
  // The client's one rule, which its widgets apply too.
  return cleanDisplayText(text);
}

bool GameUiTheme::hasMarkedScript(std::string_view text) {
  // Both blocks are three-byte sequences led by 0xE0: Devanagari U+0900 to
  // U+097F is E0 A4..A5 xx, Thai U+0E00 to U+0E7F is E0 B8..B9 xx.
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) != 0xE0) continue;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (second == 0xA4 || second == 0xA5 || second == 0xB8 || second == 0xB9) return true;
  }
  return false;
}

double GameUiTheme::scriptSafeLetterSpacing(double letterSpacing, std::string_view text) {
  if (letterSpacing == 0) return letterSpacing;
  return hasMarkedScript(text) ? 0 : letterSpacing;
}

std::uint32_t GameUiTheme::accentWash(double opacity) {
  const double a = std::clamp(std::isfinite(opacity) ? opacity : 0.0, 0.0, 1.0);
  return (static_cast<std::uint32_t>(std::lround(a * 255)) << 24) | 0x00D4A84Bu;
}

std::size_t FirstFitText::pick(const std::vector<std::string>& candidates, double maxWidth,
                               const std::function<double(const std::string&)>& lineWidth) {
  if (candidates.empty() || std::isnan(maxWidth) || std::isinf(maxWidth)) return 0;
  for (std::size_t i = 0; i + 1 < candidates.size(); ++i) {
    if (lineWidth(candidates[i]) <= maxWidth) return i;
  }
  return candidates.size() - 1;
}

double OutlinedNumberText::strokeWidthFor(double fontSize) {
  return std::clamp(fontSize * 0.18, 1.5, 3.5);
}

WrappedLines wrapWords(const std::string& text, double maxWidth, std::optional<int> maxLines,
                       const std::function<double(const std::string&)>& measure) {
  WrappedLines out;
  std::vector<std::string> words;
  std::string word;
  for (const char ch : text) {
    if (ch == ' ' || ch == '\n' || ch == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(ch);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  const auto full = [&] { return maxLines && static_cast<int>(out.lines.size()) >= *maxLines; };
  std::string line;
  const auto push = [&](std::string done) {
    if (full()) {
      out.truncated = true;
      return;
    }
    out.lines.push_back(std::move(done));
  };
  for (const std::string& w : words) {
    const std::string joined = line.empty() ? w : line + " " + w;
    if (measure(joined) <= maxWidth) {
      line = joined;
      continue;
    }
    if (!line.empty()) push(std::exchange(line, std::string()));
    if (measure(w) <= maxWidth) {
      line = w;
      continue;
    }
    // A word wider than the width is broken between its characters (whole
    // UTF-8 sequences), each piece as wide as fits and never empty.
    std::string piece;
    for (std::size_t i = 0; i < w.size();) {
      std::size_t n = 1;
      while (i + n < w.size() && (static_cast<unsigned char>(w[i + n]) & 0xC0) == 0x80) ++n;
      const std::string next = piece + w.substr(i, n);
      if (!piece.empty() && measure(next) > maxWidth) {
        push(std::exchange(piece, w.substr(i, n)));
      } else {
        piece = next;
      }
      i += n;
    }
    line = std::move(piece);
  }
  if (!line.empty()) push(std::move(line));
  return out;
}

void HudText::set(const std::string& text, std::uint32_t argb) {
  const int revision = L10n::revision();
  if (_fill != nullptr && text == _text && argb == _argb && revision == _revision) return;
  auto& engine = engine::Quarry::textLayout();
  // Cleaned after translating, so the tables may use the signs freely.
  const std::string shown =
      GameUiTheme::sanitizeDisplayText(_translate ? L10n::render(QString::fromStdString(text)).toStdString() : text);
  engine::TextStyle fill = hudStyle(_size, argb, _bold, _face);
  engine::TextStyle rim = hudStyle(_size, 0xFF000000, _bold, _face);
  fill.italic = rim.italic = _italic;
  _fill = engine.layout(shown, fill, engine::TextDirection::ltr);
  _rim = engine.layout(shown, rim, engine::TextDirection::ltr);
  _text = text;
  _argb = argb;
  _revision = revision;
  ++_layouts;
}

double HudText::width() const {
  return _fill != nullptr ? _fill->width() : 0;
}

double HudText::height() const {
  return _fill != nullptr ? _fill->height() : 0;
}

void HudText::paintWithin(Canvas& canvas, Vector2 topLeft, std::optional<double> maxWidth) const {
  if (!maxWidth || width() <= *maxWidth) {
    paint(canvas, topLeft);
    return;
  }
  canvas.save();
  canvas.clipRect(Rect::fromLTWH(topLeft.x, topLeft.y - 2, *maxWidth, height() + 4));
  paint(canvas, topLeft);
  canvas.restore();
}

double HudText::rimReach() const {
  // A stroke reaches half its width past the letters' edges.
  return _outlinedNumber ? OutlinedNumberText::strokeWidthFor(_size) / 2 : 1.0;
}

void HudText::paint(Canvas& canvas, Vector2 topLeft) const {
  if (_fill == nullptr) return;
  const double reach = rimReach();
  const auto draw = [&](Canvas& c) {
    if (_outlinedNumber) {
      const double d = reach * std::numbers::sqrt2 / 2;
      for (const Vector2 off : {Vector2(-reach, 0), Vector2(reach, 0), Vector2(0, -reach), Vector2(0, reach),
                                Vector2(-d, -d), Vector2(d, -d), Vector2(-d, d), Vector2(d, d)}) {
        c.drawText(*_rim, topLeft + off);
      }
    } else if (_closedRim) {
      for (const Vector2 off : {Vector2(-1, 0), Vector2(1, 0), Vector2(0, -1), Vector2(0, 1), Vector2(-1, -1),
                                Vector2(1, -1), Vector2(-1, 1), Vector2(1, 1)}) {
        c.drawText(*_rim, topLeft + off);
      }
    } else {
      for (const Vector2 off : {Vector2(-1, 0), Vector2(1, 0), Vector2(0, -1), Vector2(0, 1)}) {
        c.drawText(*_rim, topLeft + off);
      }
    }
    c.drawText(*_fill, topLeft);
  };
  // The rim reaches past the text's box, the smoothed edges a pixel more.
  const double kMargin = std::ceil(reach) + 2;
  const Rect area =
      Rect::fromLTWH(topLeft.x - kMargin, topLeft.y - kMargin, width() + 2 * kMargin, height() + 2 * kMargin);
  _picture.draw(canvas, engine::Quarry::raster(), area, static_cast<std::uint64_t>(_layouts), draw);
}

HeroVitals heroVitalsOf(const sim::HeadlessActor& a) {
  HeroVitals v;
  v.maxHp = std::max<std::int64_t>(1, a.maxHp);
  v.hp = std::clamp<std::int64_t>(a.hp, 0, v.maxHp);
  v.maxMana = std::max<std::int64_t>(1, a.maxMana);
  v.mana = std::clamp<std::int64_t>(a.mana, 0, v.maxMana);
  v.level = a.level();
  v.gold = a.gold;
  v.levelProgress = sim::CharacterProgress::levelProgress(a.experience, v.level);
  // A monster on the hero's heels, the linger after it let go, or a fight
  // with a player: the hero may not log out, and the player is told so.
  v.inFight = a.hasFightStatus() || a.hasCombatStatus() || a.engagedWithMonsters;
  v.overhealShield = std::max<std::int64_t>(0, a.overhealShield);
  return v;
}

namespace {

constexpr std::uint32_t kParchmentArgb = 0xFFF2E6D0;

// A colour lightened a share of the way towards white.
std::uint32_t lightened(std::uint32_t argb, double share) {
  const auto mix = [share](std::uint32_t c) {
    return static_cast<std::uint32_t>(std::lround(static_cast<double>(c) + (255.0 - static_cast<double>(c)) * share));
  };
  return (argb & 0xFF000000U) | (mix((argb >> 16) & 0xFF) << 16) | (mix((argb >> 8) & 0xFF) << 8) | mix(argb & 0xFF);
}

// The heart before the health bar's label, the drop before the mana's.
void paintVitalIcon(Canvas& canvas, bool heart, const Rect& box) {
  const Paint paint = fillOf(kParchmentArgb);
  const double s = box.width();
  const double cx = box.left + s / 2;
  if (heart) {
    const double r = s * 0.26;
    canvas.drawCircle(Vector2(cx - r * 0.95, box.top + s * 0.36), r, paint);
    canvas.drawCircle(Vector2(cx + r * 0.95, box.top + s * 0.36), r, paint);
    canvas.drawPolygon({Vector2(box.left + s * 0.02, box.top + s * 0.42), Vector2(box.right - s * 0.02, box.top + s * 0.42),
                        Vector2(cx, box.top + s * 0.92)},
                       paint);
    return;
  }
  const double r = s * 0.3;
  canvas.drawCircle(Vector2(cx, box.top + s * 0.64), r, paint);
  canvas.drawPolygon({Vector2(cx, box.top + s * 0.06), Vector2(cx - r * 0.97, box.top + s * 0.58),
                      Vector2(cx + r * 0.97, box.top + s * 0.58)},
                     paint);
}

// A vital bar: its track and fill, then the icon at the left, the label
// centred in the room after it (shrunk to that room when even its shortest
// wording runs past) and an empty square of the icon's size at the right.
void paintVitalBar(Canvas& canvas, const Rect& bar, VitalBarSize size, double fraction, std::uint32_t fill,
                   std::uint32_t track, bool heart, const HudText& label) {
  if (bar.isEmpty()) return;
  canvas.drawRect(Rect::fromLTRB(bar.left - 1, bar.top - 1, bar.right + 1, bar.bottom + 1), fillOf(0xFF000000, 0.55));
  canvas.drawRect(bar, fillOf(track));
  const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  if (f > 0) {
    const Rect filled = Rect::fromLTWH(bar.left, bar.top, bar.width() * f, bar.height());
    canvas.drawRect(filled, fillOf(fill));
    // The light end of the fill's gradient along its upper half.
    canvas.drawRect(Rect::fromLTWH(filled.left, filled.top, filled.width(), filled.height() / 2),
                    fillOf(lightened(fill, 0.18), 0.55));
  }
  const double icon = std::min(vitalBarMetrics(size).textSize, bar.height());
  const double inset = 6;
  if (bar.width() > 2 * (inset + icon)) {
    paintVitalIcon(canvas, heart, Rect::fromLTWH(bar.left + inset, bar.top + (bar.height() - icon) / 2, icon, icon));
  }
  const double room = std::max(0.0, bar.width() - 2 * (inset + icon + 2));
  const double wide = label.width();
  if (!(room > 0) || !(wide > 0)) return;
  if (wide <= room) {
    label.paint(canvas, Vector2(bar.left + (bar.width() - wide) / 2, bar.top + (bar.height() - label.height()) / 2));
    return;
  }
  const double factor = room / wide;
  engine::CanvasSave saved(canvas);
  canvas.translate(bar.left + (bar.width() - room) / 2, bar.top + (bar.height() - label.height() * factor) / 2);
  canvas.scale(factor, factor);
  label.paint(canvas, Vector2(0, 0));
}

// The room a bar leaves its label: its icon and the balancing square.
double labelRoom(const Rect& bar, VitalBarSize size) {
  const double icon = std::min(vitalBarMetrics(size).textSize, bar.height());
  return std::max(0.0, bar.width() - 2 * (6 + icon + 2));
}

}  // namespace

HeroVitalsBar::HeroVitalsBar(std::function<std::optional<HeroVitals>()> source, std::function<Rect()> viewRect,
                             std::function<std::optional<TopBarGeometry>()> placed)
    : _source(std::move(source)), _viewRect(std::move(viewRect)), _placed(std::move(placed)) {}

TopBarGeometry HeroVitalsBar::defaultGeometry(const Rect& view) {
  return TopBarGeometry::resolve({.width = view.width(), .height = view.height()});
}

void HeroVitalsBar::render(Canvas& canvas) {
  const Rect view = _viewRect ? _viewRect() : Rect::fromLTWH(0, 0, 1280, 720);
  const std::optional<TopBarGeometry> placed = _placed ? _placed() : std::nullopt;
  _geometry = placed ? *placed : defaultGeometry(view);
  if (!_source) return;
  const std::optional<HeroVitals> v = _source();
  if (!v) return;
  const TopBarGeometry& g = _geometry;
  const VitalBarMetrics metrics = vitalBarMetrics(g.barSize);
  _hp.setSize(metrics.textSize);
  _mana.setSize(metrics.textSize);
  // The first label that fits the bar: in full, then shorter number forms;
  // the last, still too wide, is drawn shrunk to the bar.
  const auto fitted = [](HudText& text, const std::vector<std::string>& candidates, double room) {
    const std::size_t chosen = FirstFitText::pick(candidates, room, [&](const std::string& candidate) {
      text.set(candidate, kTextArgb);
      return text.width();
    });
    if (chosen < candidates.size()) text.set(candidates[chosen], kTextArgb);
  };
  fitted(_hp, vitalLabelCandidates(std::max<std::int64_t>(0, v->hp), v->maxHp, v->overhealShield),
         labelRoom(g.health, g.barSize));
  fitted(_mana, vitalLabelCandidates(std::max<std::int64_t>(0, v->mana), v->maxMana, 0), labelRoom(g.mana, g.barSize));
  // The strip under the bars and the buttons: the world runs up to the
  // window's top edge, and a name or a number passing behind the bars would
  // otherwise read through their tracks as if written over them.
  const bool sliver = g.form == TopBarForm::collapsed;
  canvas.drawRect(g.bar, fillOf(kPlateArgb, sliver ? 0.6 : kPlateOpacity));
  if (!sliver) {
    canvas.drawRect(Rect::fromLTRB(g.bar.left, g.bar.top, g.bar.right, g.bar.top + g.bar.height() / 2),
                    fillOf(0xFF2A211A, 0.35));
    canvas.drawRect(Rect::fromLTRB(g.bar.left, g.bar.bottom - 1, g.bar.right, g.bar.bottom),
                    fillOf(kStripFootArgb, 0.85));
  }
  paintVitalBar(canvas, g.health, g.barSize, vitalFillFraction(v->hp, v->maxHp), kHpArgb, kHpTrackArgb, true, _hp);
  paintVitalBar(canvas, g.mana, g.barSize, vitalFillFraction(v->mana, v->maxMana), kManaArgb, kManaTrackArgb, false,
                _mana);
  // The overheal shield: a gold strip over the health bar's top edge, its
  // share of the maximum health (a single point still shows).
  if (const double shield = sim::overhealShieldFraction(v->maxHp, v->overhealShield);
      shield > 0 && !sliver && !g.shield.isEmpty()) {
    canvas.drawRect(g.shield, fillOf(kShieldTrackArgb));
    canvas.drawRect(
        Rect::fromLTWH(g.shield.left, g.shield.top, std::max(1.0, g.shield.width() * shield), g.shield.height()),
        fillOf(kShieldArgb));
  }
  if (sliver) return;
  const std::uint32_t tone = v->inFight ? kFightArgb : kGoldArgb;
  _purse.set(L10n::trf(QStringLiteral("Lv {level}"), {{QStringLiteral("level"), QString::number(v->level)}})
                 .toStdString(),
             tone);
  _purseGold.set(std::to_string(v->gold), tone);
  if (v->inFight) _purseFight.set("In combat", tone);
  // Under the strip's left end, on a plate of its own, never wider than
  // the column of buttons under it: the level, three spaces, the amount and
  // its coin, then the fight mark.
  const double top = g.bottom() + 1;
  const double space = _purse.height() * 0.75;
  const double goldLeft = kPurseLeft + _purse.width() + space;
  const double coinLeft = goldLeft + _purseGold.width() + kPurseCoinGap;
  const double fightLeft = coinLeft + kPurseCoinSize + space;
  const double end = v->inFight ? fightLeft + _purseFight.width() : coinLeft + kPurseCoinSize;
  const double limit = TopBarCorner::kRight - 4;
  const double right = std::min(end + 6, limit);
  canvas.drawRect(Rect::fromLTRB(kPurseLeft - 6, top, right, top + kPurseHeight - 1), fillOf(kPlateArgb, 0.8));
  const auto lineTop = [&](double height) { return top + (kPurseHeight - 1 - height) / 2; };
  _purse.paintWithin(canvas, Vector2(kPurseLeft, lineTop(_purse.height())), limit - kPurseLeft - 6);
  if (goldLeft < limit) _purseGold.paintWithin(canvas, Vector2(goldLeft, lineTop(_purseGold.height())), limit - goldLeft);
  if (coinLeft + kPurseCoinSize <= limit) {
    const std::string coin = itemIconPath(ItemSprites::kGoldPileClassId);
    std::shared_ptr<engine::Image> picture = engine::Quarry::images().fromCache(coin);
    if (picture == nullptr && !engine::Quarry::images().containsKey(coin)) {
      (void)engine::Quarry::images().load(coin);
      picture = engine::Quarry::images().fromCache(coin);
    }
    if (picture != nullptr) {
      Paint plain;
      plain.isAntiAlias = false;
      canvas.drawImageRect(*picture, picture->getBoundingRect(),
                           Rect::fromLTWH(coinLeft, lineTop(kPurseCoinSize), kPurseCoinSize, kPurseCoinSize), plain);
    }
  }
  if (v->inFight && fightLeft < limit) {
    _purseFight.paintWithin(canvas, Vector2(fightLeft, lineTop(_purseFight.height())), limit - fightLeft);
  }
}

namespace {

// The buff's spell as the hero's skills present it, so a renamed spell
// keeps its new name on its chip.
std::string activeBuffName(const sim::HeadlessActor& hero, std::int64_t spellId, const char* fallback) {
  const sim::SpellDef* def = sim::Spells::def(spellId);
  if (def == nullptr) return fallback;
  const auto loadout = sim::SkillTrees::loadout(
      hero.hunterClassId ? std::optional<std::string_view>(*hero.hunterClassId) : std::nullopt, hero.skillPoints);
  return sim::Spells::presentedFor(loadout.get(), *def).name;
}

}  // namespace

StatusChipsView::StatusChipsView(const GameHudState& state, std::function<const sim::HeadlessActor*()> hero,
                                 std::function<Rect()> viewRect)
    : _state(state), _hero(std::move(hero)), _viewRect(std::move(viewRect)) {}

void StatusChipsView::render(Canvas& canvas) {
  struct Chip {
    StatusGlyph glyph;
    std::uint32_t markArgb;
    std::string text;
    std::uint32_t argb;
    double progress;
    std::string tooltip;
    // The worn item's picture in place of the mark.
    std::string iconPath;
    // A hunt's quarry, drawn from its own art over the mark.
    std::string portraitClass = {};
  };
  std::vector<Chip> chips;
  const sim::HeadlessActor* hero = _hero ? _hero() : nullptr;
  if (hero != nullptr) {
    // The arrows' count, then the rings that wear out, each by its picture.
    for (const WornGearChip& worn : wornGearChips(*hero)) {
      const std::string text =
          worn.ammo ? L10n::render(QStringLiteral("ARROWS")).toStdString() + " " + worn.label : worn.label;
      chips.push_back({worn.ammo ? StatusGlyph::arrow : StatusGlyph::ring,
                       0xFF8A7A66,
                       text,
                       kTextArgb,
                       -1,
                       {},
                       itemIconPath(worn.itemClassId)});
    }
    for (const ActiveBuffHudEntry& e :
         activeBuffHudEntries(hero->denyDeathActive, hero->magicShieldActive, hero->denyDeathGraceSeconds)) {
      const bool shield = e.kind == ActiveBuffHudKind::magicShield;
      const std::string name = activeBuffName(*hero, shield ? sim::spell_ids::magicShield : sim::spell_ids::denyDeath,
                                              shield ? "Magic Shield" : "Deny Death");
      chips.push_back({shield ? StatusGlyph::bubble : StatusGlyph::ankh,
                       shield ? 0xFF6EA0E8u : 0xFFC48AE0u,
                       e.seconds ? name + " " + formatStatusSeconds(*e.seconds) : name,
                       kTextArgb,
                       -1,
                       e.seconds ? name + " (" + formatStatusSeconds(*e.seconds) + ")" : name,
                       {}});
    }
    CrowdControlReading reading = crowdControlReadingOf(*hero);
    // Momentum and the final trap are the hero's statuses on this client,
    // told by the world's status events.
    if (_heroStatuses) _heroStatuses(reading);
    for (const HudChip& c : crowdControlChips(reading, {}, {})) {
      chips.push_back({c.glyph, c.argb, c.label, kTextArgb, -1, c.tooltip, {}});
    }
  }
  for (const RiteStackStatus& s : _state.riteStacks.active()) {
    const StatusChipLook look = riteChipLook(s.rite);
    chips.push_back({look.glyph,
                     look.argb,
                     std::string(sim::RiteStacks::label(s.rite)) + " " + s.chip(),
                     kRiteChipArgb,
                     -1,
                     s.tooltip(),
                     {}});
  }
  for (const PassiveCooldownStatus& s : _state.passiveCooldowns.active()) {
    const StatusChipLook look = passiveChipLook(s.passive);
    chips.push_back(
        {look.glyph, look.argb, s.label() + " " + s.clock(), kPassiveChipArgb, s.progress(), s.tooltip(), {}});
  }
  if (hero != nullptr && hero->fightStatusSeconds > 0) {
    chips.push_back({StatusGlyph::crossedSwords,
                     0xFFC45A4A,
                     fightStatusClock(hero->fightStatusSeconds),
                     kTextArgb,
                     sim::FightStatusAuthority::cooldownProgress(hero->fightStatusSeconds),
                     fightStatusTooltip(hero->fightStatusSeconds),
                     {}});
  }
  if (hero != nullptr && hero->combatStatusSeconds > 0) {
    chips.push_back({StatusGlyph::sword,
                     0xFFD7A15A,
                     formatStatusSeconds(hero->combatStatusSeconds),
                     kTextArgb,
                     combatStatusSweep(hero->engagedWithMonsters, hero->combatStatusSeconds),
                     combatStatusTooltip(hero->engagedWithMonsters, hero->combatStatusSeconds),
                     {}});
  }
  // The hunts under way: the quarry's mark and the kills so far.
  if (hero != nullptr) {
    for (const QuestHudChip& q : activeQuestHudChips(*hero)) {
      chips.push_back({StatusGlyph::target, kQuestChipArgb, q.text(), kTextArgb, -1, {}, {}, q.className});
    }
  }
  _shown.clear();
  _boxes.clear();
  _tooltips.clear();
  if (_texts.size() < chips.size()) _texts.resize(chips.size(), HudText(kChipTextSize, true, true, HudTextFace::panel));
  // The status size setting scales every chip as a whole, its margins and
  // the gaps between chips with its text and mark.
  const double k =
      static_cast<double>(GameUiSettings::clampStatusScale(_statusScalePercent ? _statusScalePercent() : 100)) / 100;
  const double gap = kGap * k;
  if (_glyphs.size() < chips.size()) _glyphs.resize(chips.size());
  // Under the top bar, the chips stand at the right in rows that end
  // against the minimap (and the dungeon timer) and wrap before the column
  // of buttons under the bar's left end.
  const double reserve = _topRightReserve ? std::max(0.0, _topRightReserve()) : 0.0;
  const Rect view = _viewRect ? _viewRect() : Rect::fromLTWH(0, 0, 1e9, 1e9);
  double leftEdge = view.left + TopBarCorner::kRight + 8;
  const double rightEdge = std::max(view.left + 12 + 120, view.right - reserve - 8);
  const double barBottom = _barBottom ? _barBottom() : TopBarCorner::barBottom();
  double top = barBottom + 4;
  // A narrow view leaves no room beside the column: the chips go under it.
  if (rightEdge - leftEdge < 120) {
    leftEdge = view.left + 12;
    top = barBottom + TopBarCorner::kUnderBar + 4;
  }
  std::vector<Rect> boxes(chips.size());
  {
    double x = leftEdge;
    double y = top;
    double rowHeight = 0;
    std::size_t rowStart = 0;
    const auto endRow = [&](std::size_t end) {
      // The row is pushed to the right edge.
      const double shift = end > rowStart ? rightEdge - boxes[end - 1].right : 0;
      for (std::size_t j = rowStart; j < end; ++j) boxes[j] = boxes[j].shift(shift, 0);
      rowStart = end;
    };
    for (std::size_t i = 0; i < chips.size(); ++i) {
      HudText& text = _texts[i];
      text.setSize(kChipTextSize * k);
      text.set(chips[i].text, chips[i].argb);
      const bool marked = chips[i].glyph != StatusGlyph::none;
      const double markSide = marked ? text.height() : 0;
      const double w = text.width() + 10 * k + (marked ? markSide + 3 * k : 0);
      const double h = text.height() + 6 * k;
      if (x > leftEdge && x + w > rightEdge) {
        endRow(i);
        x = leftEdge;
        y += rowHeight + gap;
        rowHeight = 0;
      }
      boxes[i] = Rect::fromLTWH(x, y, w, h);
      x += w + gap;
      rowHeight = std::max(rowHeight, h);
    }
    endRow(chips.size());
  }
  for (std::size_t i = 0; i < chips.size(); ++i) {
    HudText& text = _texts[i];
    const bool marked = chips[i].glyph != StatusGlyph::none;
    const double markSide = marked ? text.height() : 0;
    const double w = boxes[i].width();
    const double x = boxes[i].left;
    const double y = boxes[i].top;
    const Rect box = boxes[i];
    canvas.drawRect(box, fillOf(marked ? kChipPanelArgb : kTrackArgb, marked ? 0.92 : 0.75));
    if (chips[i].progress >= 0) {
      drawBar(canvas, Rect::fromLTWH(box.left, box.bottom - 2 * k, w, 2 * k), chips[i].progress,
              marked ? chips[i].markArgb : chips[i].argb);
    }
    double textLeft = x + 5 * k;
    if (marked) {
      const Rect mark = Rect::fromLTWH(x + 4 * k, y + 3 * k, markSide, markSide);
      const std::optional<CreaturePortraitFrames>& portrait =
          chips[i].portraitClass.empty() ? kNoPortrait : CreaturePortraits::forClassName(chips[i].portraitClass);
      std::shared_ptr<engine::Image> picture;
      if (!portrait && !chips[i].iconPath.empty()) {
        picture = engine::Quarry::images().fromCache(chips[i].iconPath);
        if (picture == nullptr && !engine::Quarry::images().containsKey(chips[i].iconPath)) {
          (void)engine::Quarry::images().load(chips[i].iconPath);
        }
      }
      if (portrait) canvas.drawRect(mark, fillOf(kChipPanelArgb));
      if (portrait && CreaturePortraits::paint(canvas, *portrait, 0, mark)) {
      } else if (picture != nullptr) {
        Paint plain;
        plain.isAntiAlias = false;
        canvas.drawImageRect(*picture, picture->getBoundingRect(), mark, plain);
      } else {
        _glyphs[i].paint(canvas, chips[i].glyph, mark, chips[i].markArgb);
      }
      textLeft = mark.right + 3 * k;
    }
    text.paint(canvas, Vector2(textLeft, y + 3 * k));
    _shown.push_back(chips[i].text);
    _boxes.push_back(box);
    _tooltips.push_back(chips[i].tooltip);
  }
}

std::string StatusChipsView::tooltipAt(Vector2 point) const {
  for (std::size_t i = 0; i < _boxes.size() && i < _tooltips.size(); ++i) {
    if (!_tooltips[i].empty() && _boxes[i].contains(point)) {
      // Put together first, then translated as a whole.
      return GameUiTheme::sanitizeDisplayText(L10n::render(QString::fromStdString(_tooltips[i])).toStdString());
    }
  }
  return {};
}

ExperienceBarView::ExperienceBarView(std::function<std::optional<std::int64_t>()> experience,
                                     std::function<Rect()> viewRect)
    : _experience(std::move(experience)), _viewRect(std::move(viewRect)) {}

void ExperienceBarView::render(Canvas& canvas) {
  const std::optional<std::int64_t> experience = _experience ? _experience() : std::nullopt;
  if (!experience || !_viewRect) return;
  const Rect view = _viewRect();
  if (view.width() <= 0 || view.height() <= kHeight) return;
  const ExperienceReading reading = experienceReadingOf(*experience);
  const Rect strip = Rect::fromLTRB(view.left, view.bottom - kHeight, view.right, view.bottom);
  canvas.drawRect(strip, fillOf(0xFF120E0C, 0.9));
  if (reading.fill > 0) {
    canvas.drawRect(Rect::fromLTWH(strip.left, strip.top, strip.width() * reading.fill, strip.height()),
                    fillOf(kXpArgb, 0.85));
  }
  // Drawn in the player's language through its template, filled here: the
  // template has too few letters of its own to be found from the English line.
  _shown = GameUiTheme::sanitizeDisplayText(
      L10n::trf(QStringLiteral("Lv {level}  -  {into}/{needed}  ({percent}%)"),
                {{QStringLiteral("level"), QString::number(reading.level)},
                 {QStringLiteral("into"), QString::number(reading.intoLevel)},
                 {QStringLiteral("needed"), QString::number(reading.neededForLevel)},
                 {QStringLiteral("percent"), QString::number(experienceBarPercent(reading))}})
          .toStdString());
  _label.set(_shown, 0xFFF5EED8);
  // Centred on the band, but never so low that its rim or the parentheses'
  // tails fall past the view's foot.
  const double reach = _label.rimReach();
  const double top =
      std::min(strip.top + (kHeight - _label.height()) / 2, view.bottom - reach - _label.height());
  _label.paint(canvas, Vector2(strip.left + 8, top));
}

HudMessagesView::HudMessagesView(const GameHudState& state, std::function<Rect()> viewRect)
    : _state(state), _viewRect(std::move(viewRect)) {}

namespace {

// The outline of a rectangle with rounded corners, as a polygon.
std::vector<Vector2> roundedRectPoints(const Rect& r, double radius) {
  std::vector<Vector2> points;
  const double rr = std::max(0.0, std::min({radius, r.width() / 2, r.height() / 2}));
  const std::array<std::pair<Vector2, double>, 4> corners{{{Vector2(r.right - rr, r.top + rr), -std::numbers::pi / 2},
                                                           {Vector2(r.right - rr, r.bottom - rr), 0.0},
                                                           {Vector2(r.left + rr, r.bottom - rr), std::numbers::pi / 2},
                                                           {Vector2(r.left + rr, r.top + rr), std::numbers::pi}}};
  for (const auto& [centre, start] : corners) {
    for (int i = 0; i <= 6; ++i) {
      const double a = start + std::numbers::pi / 2 * i / 6;
      points.emplace_back(centre.x + rr * std::cos(a), centre.y + rr * std::sin(a));
    }
  }
  return points;
}

}  // namespace

void HudMessagesView::render(Canvas& canvas) {
  if (!_viewRect) return;
  const Rect view = _viewRect();
  const double width = view.right - view.left;
  const double height = view.bottom - view.top;
  if (width <= 0 || height <= 0) return;
  const double centre = view.left + width / 2;

  // Under the top bar, clear of the buttons' row under it.
  const double barBottom = _barBottom ? _barBottom() : TopBarCorner::barBottom();
  // The dungeon timer stands centred right under the bar, the banner under it.
  const bool timed = _state.dungeonTimer.remainingSeconds().has_value();
  double y = view.top + barBottom + 28 + (timed ? 24 : 0);
  // A whisper just received takes the banner's place while no banner shows,
  // framed in the colour of received whispers.
  const std::optional<std::string>& bannerText = _state.banner.text();
  const std::optional<std::string>& whisper = _state.chat.incomingPrivateNotice();
  if (const std::optional<std::string>& text = bannerText ? bannerText : whisper) {
    if (*text != _bannerText || _banner.empty() || _bannerIsWhisper != !bannerText) {
      const std::vector<std::string> lines = splitLines(*text);
      _banner.assign(lines.size(), HudText(kBannerFontSize, true, true, HudTextFace::panel));
      // A whisper's notice is worded in the whisper's violet, a banner in its light gold.
      const std::uint32_t ink = bannerText ? kBannerArgb : kWhisperNoticeArgb;
      for (std::size_t i = 0; i < lines.size(); ++i) _banner[i].set(lines[i], ink);
      _bannerText = *text;
      _bannerIsWhisper = !bannerText;
    }
    double w = 0;
    double h = 0;
    for (const HudText& line : _banner) {
      w = std::max(w, line.width());
      h += line.height();
    }
    // The banner fades out over its last half second.
    const double alpha = bannerText ? std::clamp(_state.banner.remainingSeconds() / 0.5, 0.0, 1.0) : 1.0;
    const Rect plate = Rect::fromLTWH(centre - w / 2 - 14, y - 6, w + 28, h + 12);
    // A rounded dark box, framed gold for a banner and violet for a whisper.
    const std::vector<Vector2> box = roundedRectPoints(plate, kBannerCornerRadius);
    canvas.drawPolygon(box, fillOf(0xFF000000, 0.55 * alpha));
    Paint frame;
    frame.color = engine::Color::fromArgb32(bannerText ? kBannerFrameArgb : kWhisperNoticeArgb).withAlpha(alpha);
    frame.style = engine::PaintingStyle::stroke;
    frame.strokeWidth = 1.5;
    canvas.drawPolygon(box, frame);
    for (const HudText& line : _banner) {
      line.paint(canvas, Vector2(centre - line.width() / 2, y));
      y += line.height();
    }
    y += 16;
  }
  _popupCard.reset();
  // Traced when what the popup holds changes, not on every frame.
  if (const std::optional<std::string>& held = _state.popup.text(); !_tracedPopup || *_tracedPopup != held) {
    _tracedPopup = held;
    diagnosticPrint()("[QUILL-DIAG] HudInfoPopupCorner build text=" +
                      (held ? std::to_string(sim::utf16Length(*held)) + " chars" : std::string("null")));
  }
  if (const auto& text = _state.popup.text(); text && !text->empty()) paintPopupCard(canvas, view, *text);
  if (const auto& remaining = _state.dungeonTimer.remainingSeconds(); remaining && *remaining > 0) {
    // A plate laid out at 32 and shown at a third of that, gold until the last ten seconds.
    const DungeonTimerLine line = dungeonTimerLine(*remaining);
    constexpr double kThird = 1.0 / 3;
    _timer.setSize(32 * kThird);
    _timer.set(line.text, line.urgent ? 0xFFC45C5Cu : 0xFFD4A84Bu);
    const double padX = 16 * kThird;
    const double padY = 8 * kThird;
    const Rect plate = Rect::fromLTWH(centre - _timer.width() / 2 - padX, view.top + barBottom + 6,
                                      _timer.width() + 2 * padX, _timer.height() + 2 * padY);
    // Its corners round as it is laid out, shrunk with the plate.
    const std::vector<Vector2> outline = roundedRectPoints(plate, kDungeonTimerCornerRadius * kThird);
    canvas.drawPolygon(outline, fillOf(0xFF1F1814, 0.94));
    Paint edge;
    edge.color = engine::Color::fromArgb32(0xFFA8885C);
    edge.style = engine::PaintingStyle::stroke;
    edge.strokeWidth = 1;
    canvas.drawPolygon(outline, edge);
    _timer.paint(canvas, Vector2(plate.left + padX, plate.top + padY));
  }

  // The newest lines that are still young, oldest at the top. While the chat
  // window is open it shows the log itself, tab by tab: lines of another tab
  // drawn under it would seem to belong to the one chosen.
  const auto& lines = _state.chat.lines();
  std::size_t shown = 0;
  while (!_state.chat.looking() && shown < lines.size() && shown < kChatLinesShown &&
         _state.chat.clock() - lines[lines.size() - 1 - shown].at < kChatLineSeconds) {
    ++shown;
  }
  // A long line wraps within the chat's column instead of running off the
  // view's right edge; the newest rows stand at the foot.
  const double column = std::clamp(view.width() - 24, 120.0, kChatColumnWidth);
  std::vector<std::pair<std::string, std::uint32_t>> rows;
  for (std::size_t i = 0; i < shown && rows.size() < kChatRowsShown; ++i) {
    const ChatState::Line& line = lines[lines.size() - 1 - i];
    const std::vector<std::string>& wrapped = chatRows(ChatState::formattedLine(line), column);
    for (auto it = wrapped.rbegin(); it != wrapped.rend() && rows.size() < kChatRowsShown; ++it) {
      rows.emplace_back(*it, chatLineArgb(line));
    }
  }
  if (_chat.size() < rows.size()) {
    HudText row(12, false, false, HudTextFace::panel);
    // Grey system lines over bright snow read only with a closed dark rim.
    row.setClosedRim(true);
    _chat.resize(rows.size(), row);
  }
  // Above the hotbar at the view's foot, and above a shown frame-rate readout.
  double lineY = view.bottom - 16 -
                 std::max(_footReserve ? _footReserve() : static_cast<double>(HotbarView::kReservedHeight),
                          _chatLift ? _chatLift() : 0.0);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    HudText& slot = _chat[i];
    slot.set(rows[i].first, rows[i].second);
    lineY -= slot.height() + 2;
    slot.paint(canvas, Vector2(view.left + 12, lineY));
  }
}

void HudMessagesView::paintPopupCard(Canvas& canvas, const Rect& view, const std::string& text) {
  const int revision = L10n::revision();
  auto& engine = engine::Quarry::textLayout();
  const engine::TextStyle style = hudStyle(kPopupFontSize, kPopupTextArgb, false, HudTextFace::panel);
  if (text != _popupText || revision != _popupRevision || _popupLines.empty()) {
    // Translated as a whole, then wrapped inside the card.
    const std::string shown =
        GameUiTheme::sanitizeDisplayText(L10n::render(QString::fromStdString(text)).toStdString());
    const WrappedLines wrapped = wrapWords(shown, kPopupMaxWidth - 2 * kPopupPadding, std::nullopt,
                                           [&](const std::string& piece) {
                                             return engine.layout(piece, style, engine::TextDirection::ltr)->width();
                                           });
    _popupLines.clear();
    for (const std::string& line : wrapped.lines) {
      _popupLines.push_back(engine.layout(line, style, engine::TextDirection::ltr));
    }
    _popupText = text;
    _popupRevision = revision;
  }
  if (_popupLines.empty()) return;
  const double lineHeight = kPopupFontSize * 1.25;
  double textWidth = 0;
  for (const auto& line : _popupLines) textWidth = std::max(textWidth, line->width());
  const double w = std::min(kPopupMaxWidth, textWidth + 2 * kPopupPadding);
  const double h = lineHeight * static_cast<double>(_popupLines.size()) + 2 * kPopupPadding;
  const HudInfoPopupPlacement placement = _popupPlacement ? _popupPlacement() : HudInfoPopupPlacement{};
  // Its bottom-left corner stands 6 in from the left, above what the
  // placement names; a short view keeps the card inside it.
  const double bottom = std::max(view.top + h, view.bottom - hudInfoPopupBottomOffset(placement));
  const Rect card = Rect::fromLTWH(view.left + 6, bottom - h, w, h);
  // A card of 12 rounded corners with a 2-pixel brown border.
  canvas.drawPolygon(roundedRectPoints(card, 12), fillOf(kPopupBorderArgb));
  canvas.drawPolygon(
      roundedRectPoints(Rect::fromLTRB(card.left + 2, card.top + 2, card.right - 2, card.bottom - 2), 10),
      fillOf(kPopupFillArgb));
  double y = card.top + kPopupPadding;
  for (const auto& line : _popupLines) {
    canvas.drawText(*line, Vector2(card.left + kPopupPadding, y + (lineHeight - line->height()) / 2));
    y += lineHeight;
  }
  _popupCard = card;
}

const std::vector<std::string>& HudMessagesView::chatRows(const std::string& line, double width) {
  // Translated as a whole and cleaned as every interface text is, then
  // wrapped: the rows are drawn as they stand.
  const std::string shown = GameUiTheme::sanitizeDisplayText(L10n::render(QString::fromStdString(line)).toStdString());
  const int revision = L10n::revision();
  if (revision != _wrapRevision || width != _wrapWidth || _wrapped.size() > 4 * kChatRowsShown) {
    _wrapped.clear();
    _wrapRevision = revision;
    _wrapWidth = width;
  }
  if (const auto it = _wrapped.find(shown); it != _wrapped.end()) return it->second;
  auto& engine = engine::Quarry::textLayout();
  const engine::TextStyle style = hudStyle(12, kTextArgb, false, HudTextFace::panel);
  WrappedLines wrapped = wrapWords(shown, width, std::nullopt, [&](const std::string& piece) {
    return engine.layout(piece, style, engine::TextDirection::ltr)->width();
  });
  if (wrapped.lines.empty()) wrapped.lines.emplace_back();
  return _wrapped.emplace(shown, std::move(wrapped.lines)).first->second;
}

}  // namespace quill::client
