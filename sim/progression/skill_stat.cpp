/*
 * Turns a skill stat and its value into the sentence shown to players, and tells which stats
 * unlock a spell. The shared stat table is expanded into one constant row per stat, and
 * describeSkillStat joins that row's text pieces around a number formatted by
 * SkillStatText::number.
 */
#include "sim/progression/skill_stat.h"

#include <cmath>
#include <cstdio>

#include "sim/progression/skill_stat_table.h"

namespace quill::sim {
namespace {

enum class NumberShown { plain, shadowStep, doubleHit };

struct StatRow {
  bool showsValue;
  NumberShown number;
  std::string_view before, afterNumber, singular, plural, after;
};

using enum NumberShown;
// Rows are found by skillStatIndex alone, so the table order has to match the stat indexes.
constexpr std::array<StatRow, kSkillStatCount> kSkillRows = {{
#define QUILL_ROW(stat, shows, num, before, afterNumber, singular, plural, after) \
  {shows, num, before, afterNumber, singular, plural, after},
    QUILL_SKILL_STATS(QUILL_ROW)
#undef QUILL_ROW
}};

}  // namespace

std::string describeSkillStat(SkillStat stat, double value) {
  const StatRow& row = kSkillRows[skillStatIndex(stat)];
  std::string text(row.before);
  if (!row.showsValue) return text;
  double shown = value;
  // A value of 50 reads as a multiplier of 2.5 here; for doubleHit below, 25 reads as 75%.
  if (row.number == shadowStep) shown = value / 100.0 + 2.0;
  if (row.number == doubleHit) shown = value + 50.0;
  text += SkillStatText::number(shown);
  text += row.afterNumber;
  if (!row.singular.empty()) text += value == 1.0 ? row.singular : row.plural;
  text += row.after;
  return text;
}

bool skillStatUnlocksSpell(SkillStat stat) noexcept {
  switch (stat) {
    case SkillStat::spellLeap:
    case SkillStat::spellGroundSlam:
    case SkillStat::spellEnemyPull:
    case SkillStat::spellPerseverance:
    case SkillStat::spellWildGrowth:
    case SkillStat::spellForceOfNature:
    case SkillStat::spellBreathOfForest:
    case SkillStat::spellRevive:
      return true;
    default:
      return false;
  }
}

std::string SkillStatText::number(double x) {
  if (!std::isfinite(x)) return std::isnan(x) ? "NaN" : (x > 0 ? "Infinity" : "-Infinity");
  const double r = std::round(x);
  // Below this bound a double holds whole numbers exactly, so they print without decimals.
  if (x == r && std::fabs(r) < 9.0e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", r);
    return buf;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  std::string s(buf);
  while (!s.empty() && s.back() == '0') s.pop_back();
  // 2.50 has become "2.5" and 3.00 "3.", which loses its point here; -0.001 ends as "-0" and is
  // turned into "0".
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

}  // namespace quill::sim
