// Makes every sound of the game from a seed: the effects, the music and the
// ambience beds, written as Ogg Vorbis under assets/audio/, and the audio
// catalog (assets/import/audio.json) that names them. Nothing is recorded:
// each sound is synthesised from oscillators, noise, envelopes and filters.
//
//   sfxgen <repository root>
#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tools/sfxgen/music.h"
#include "tools/sfxgen/synth.h"

namespace fs = std::filesystem;
using namespace quill::sfxgen;

namespace {

// Every recipe below, writeOgg and the duration sum in main must use this one rate: a buffer made
// at 22050 but labelled with another rate would play at the wrong pitch and length. Half of it,
// 11025 Hz, is the highest frequency an effect can hold.
constexpr int kSfxRate = 22050;

// Turns a sound's id into the seed of its noise. The sum is fixed here rather than taken from
// std::hash, whose result may differ between standard libraries, so one id gives one seed wherever
// the tool is built.
std::uint64_t seedOf(const std::string& text) {
  std::uint64_t h = 1469598103934665603ULL;
  // Each byte is mixed in by exclusive-or and then spread by the multiplication, so the order of
  // the letters counts. The product wraps at 64 bits, which is well defined for unsigned numbers.
  // The unsigned char keeps bytes above 127 from turning negative.
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ULL;
  // Changing either constant above would reseed every effect, and so change each one that draws
  // noise.
  return h;
}

// --- effects -----------------------------------------------------------------

Buffer whoosh(Rng& rng, double seconds, double from, double to, double q = 1.2) {
  // Noise through a band that slides from one frequency to the other: a rising slide sounds like
  // something coming, a falling one like something leaving. Callers pick the direction by the
  // order of from and to.
  Buffer b = noise(seconds, kSfxRate, rng);
  filter(b, Pass::band, from, to, kSfxRate, q);
  // The swell and the fall add up to the whole length, with no hold between: a swing of 0.22 s
  // rises for 0.077 s and fades for 0.143 s. Keep the two shares summing to 1, or the fade no
  // longer ends with the buffer.
  shape(b, kSfxRate, seconds * 0.35, 0, seconds * 0.65);
  return b;
}

// A sine that drops to 45 % of its pitch as it sounds, which the ear takes as weight: 120 Hz ends
// at 54 Hz. It draws nothing from an Rng, so adding one to a recipe leaves that recipe's noise
// unchanged.
Buffer thump(double f, double seconds) {
  return tone(Wave::sine, f, f * 0.45, seconds, kSfxRate, 0.002, seconds / 4);
}

// Two layers: body is the pitch of the low thump, crack the gain of the noise burst over it, and
// bright the frequency where the burst's low-pass starts. A dull blow is (95, 0.6, 1500), a sharp
// one (130, 1.1, 4200).
Buffer hit(Rng& rng, double body, double crack, double bright) {
  Buffer b = thump(body, 0.22);
  Buffer n = noise(0.12, kSfxRate, rng, 0.001, 0.025);
  // The burst darkens as it fades, closing to 40 % of where it began: 5000 falls to 2000.
  filter(n, Pass::low, bright, bright * 0.4, kSfxRate);
  mixInto(b, n, 0, crack);
  return b;
}

// Bells struck one after another, gap seconds apart, each left ringing over the next. A gap of 0
// with a single note is a plain ping. No noise is used, so takes made from it alone would be
// identical without main's repitching.
Buffer chime(const std::vector<double>& notes, double gap, double ring, double brightness = 1) {
  // It starts empty and is lengthened by mixInto as notes are laid down; an empty list of notes
  // gives an empty buffer.
  Buffer out;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    // Brightness moves only the second partial: 1.3 takes it from 2.0 to 2.6 and 0.6 down to 1.2,
    // while the first, third and fourth stay where they are.
    Buffer n = bell(notes[i], ring, kSfxRate, {1, 2.0 * brightness, 3.0, 4.2}, ring / 3);
    // The offset is in samples, cut to a whole number: with a gap of 0.09 s the second note starts
    // at sample 1984.
    mixInto(out, n, static_cast<std::size_t>(gap * static_cast<double>(i) * kSfxRate), 0.6);
  }
  return out;
}

// An element's colour: the timbre its casts and impacts share.
Buffer elementSound(const std::string& element, bool impact, Rng& rng) {
  // The base length; earth and death add 0.2 s to their main layer below, so an earth cast lasts
  // 0.8 s.
  const double len = impact ? 0.45 : 0.6;
  Buffer b;
  if (element == "fire") {
    b = noise(len, kSfxRate, rng);
    // The filter's direction tells the two apart: an impact bursts open at 2500 and dies down to
    // 300, while a cast flares up from 600 to 2200.
    filter(b, Pass::low, impact ? 2500 : 600, impact ? 300 : 2200, kSfxRate, 0.8);
    Buffer crackle = noise(len, kSfxRate, rng);
    // One draw a sample: about one in a hundred is lifted sixfold and the rest are pushed down to
    // a twentieth, which turns steady hiss into separate pops. The draws also move rng on, so
    // whatever a recipe makes afterwards depends on this loop.
    for (std::size_t i = 0; i < crackle.size(); ++i) crackle[i] *= rng.uniform() < 0.01 ? 6.0F : 0.05F;
    mixInto(b, crackle, 0, 0.5);
  } else if (element == "ice") {
    // The partials are not whole multiples of the pitch, which gives a glassy ring rather than a
    // musical note.
    b = bell(impact ? 1800 : 1200, len, kSfxRate, {1, 2.76, 5.4, 8.9}, len / 2);
    Buffer air = noise(len, kSfxRate, rng);
    filter(air, Pass::high, 4000, 6000, kSfxRate);
    mixInto(b, air, 0, 0.25);
  } else if (element == "lightning") {
    // An impact falls from 90 to 40 Hz, a discharge; a cast climbs from 60 to 240 Hz, a charge
    // building.
    b = tone(Wave::saw, impact ? 90 : 60, impact ? 40 : 240, len, kSfxRate, 0.002, len / 2);
    Buffer zap = noise(len, kSfxRate, rng, 0.001, len / 3);
    filter(zap, Pass::high, 2000, 800, kSfxRate);
    mixInto(b, zap, 0, 0.8);
  } else if (element == "earth") {
    b = noise(len + 0.2, kSfxRate, rng);
    filter(b, Pass::low, 300, 120, kSfxRate, 1.0);
    mixInto(b, thump(impact ? 70 : 55, len), 0, 1.2);
  } else if (element == "death") {
    // This saw and the next are slightly out of tune, so they beat against each other: about 13
    // times a second at the start (220 and 233 Hz), slowing to 4 at the end (70 and 74).
    b = tone(Wave::saw, 220, 70, len + 0.2, kSfxRate, 0.05, len / 2);
    Buffer second = tone(Wave::saw, 233, 74, len + 0.2, kSfxRate, 0.05, len / 2);
    mixInto(b, second, 0, 0.8);
    // Filtered after the mix so both saws darken together; filtering before it would leave the
    // second one raw.
    filter(b, Pass::low, 1400, 500, kSfxRate);
  } else {  // blood
    // This last branch also takes an element name not listed above, so a misspelt one sounds like
    // blood instead of failing.
    b = fm(110, 1.5, 4, 0.5, len, kSfxRate, len / 2);
    Buffer pulse = tone(Wave::sine, 60, 50, len, kSfxRate, 0.01, len / 3);
    mixInto(b, pulse, 0, 0.8);
  }
  // Only a cast gets the rising rush. It comes after the element's own layers, so their draws from
  // rng are made first.
  if (!impact) {
    Buffer rise = whoosh(rng, len, 400, 3000, 1.5);
    mixInto(b, rise, 0, 0.5);
  }
  return b;
}

// A voice of a creature family: a buzzing source through two formants, with
// a pitch that rises to call, jumps to yelp and falls to die.
Buffer creatureVoice(const std::string& family, const std::string& action, Rng& rng) {
  // Static, so the table is built once and not for each of the many calls. A family added to
  // effectKeys needs a row here to have a voice of its own.
  static const std::map<std::string, std::pair<double, double>> voices = {
      // base pitch (Hz), roughness
      {"pumpkin", {140, 0.3}},    {"scarecrow", {180, 0.6}},    {"crow", {900, 0.4}},         {"hag", {260, 0.5}},
      {"banshee", {700, 0.2}},    {"gargoyle", {90, 0.8}},      {"bell_spectre", {300, 0.1}}, {"bone_giant", {60, 0.7}},
      {"abomination", {70, 0.9}}, {"hollow_rider", {110, 0.4}}, {"mouse", {2400, 0.1}},       {"rodent", {1500, 0.3}},
      {"insect", {1900, 0.9}},    {"slime", {160, 0.2}},        {"spider", {1200, 0.8}},      {"bat", {3000, 0.2}},
      {"goblin", {420, 0.5}},     {"wolf", {330, 0.4}},         {"dragon", {80, 0.9}},        {"undead", {150, 0.6}},
      {"ghost", {500, 0.1}},      {"elemental", {100, 0.5}},    {"ogre_giant", {85, 0.6}},    {"sea", {220, 0.3}},
      {"demon", {95, 0.8}},       {"bird", {1400, 0.2}},        {"fey", {1800, 0.1}},         {"reptile", {200, 0.7}},
      {"beast", {160, 0.6}},      {"humanoid", {200, 0.4}},     {"generic", {230, 0.5}},
  };
  // An unknown family takes 230 Hz and roughness 0.5, the same values as the generic row, so
  // change them together.
  const auto it = voices.find(family);
  const double base = it != voices.end() ? it->second.first : 230;
  const double rough = it != voices.end() ? it->second.second : 0.5;
  // Each branch below sets all three, so these starting values do not reach the sound.
  double len = 0.5, f0 = base, f1 = base;
  // A goblin, at base 420, calls from 336 up to 546 Hz, yelps from 588 down to 378 and dies from
  // 462 down to 189.
  if (action == "aggro") {
    len = 0.6;
    f0 = base * 0.8;
    f1 = base * 1.3;
  } else if (action == "hurt") {
    len = 0.25;
    f0 = base * 1.4;
    f1 = base * 0.9;
  } else {  // death
    // Any action other than aggro and hurt ends here and gives the long falling cry, whatever it
    // is called.
    len = 0.9;
    f0 = base * 1.1;
    f1 = base * 0.45;
  }
  Buffer b = tone(Wave::saw, f0, f1, len, kSfxRate, 0.01, 0);
  Buffer grit = noise(len, kSfxRate, rng);
  // Roughness sets how much noise joins the buzz: a dragon at 0.9 gets a gain of 0.54, a ghost at
  // 0.1 only 0.06. It goes in before the formants, so the grit is shaped by the same throat as the
  // pitch.
  mixInto(b, grit, 0, rough * 0.6);
  // Two copies, because filter works on the buffer it is given: each formant must start from the
  // unfiltered source, not from what the other left.
  Buffer a = b, c = b;
  // The formants follow the base pitch and not the action's glide, so one creature keeps one
  // throat. The caps hold high families below half the sample rate: a bat at 3000 Hz would ask for
  // 10500 here and 18000 below, and gets 4000 and 6000.
  filter(a, Pass::band, std::min(base * 3.5, 4000.0), std::min(base * 2.5, 4000.0), kSfxRate, 3);
  filter(c, Pass::band, std::min(base * 6.0, 6000.0), std::min(base * 4.5, 6000.0), kSfxRate, 4);
  Buffer out = a;
  mixInto(out, c, 0, 0.6);
  // The voice was made without a decay of its own (the final 0 in tone), so its fading is done
  // here.
  shape(out, kSfxRate, 0.02, len * 0.4, len * 0.6);
  return out;
}

// One step on a ground. It is also the building block of the stairs (stone) and of the small
// animals' steps (grass), so a change to those two grounds is heard there as well.
Buffer footstep(const std::string& surface, Rng& rng) {
  Buffer b;
  if (surface == "stone") {
    // Each call draws fresh noise, so several steps made from one rng differ slightly, as a real
    // walk does.
    b = noise(0.09, kSfxRate, rng, 0.001, 0.015);
    filter(b, Pass::band, 1800, 900, kSfxRate, 2);
    mixInto(b, thump(120, 0.08), 0, 0.5);
  } else if (surface == "wood") {
    b = bell(220, 0.14, kSfxRate, {1, 2.3, 4.1}, 0.04);
    Buffer n = noise(0.05, kSfxRate, rng, 0.001, 0.01);
    mixInto(b, n, 0, 0.3);
  } else if (surface == "water") {
    b = noise(0.3, kSfxRate, rng, 0.005, 0.08);
    filter(b, Pass::band, 1200, 500, kSfxRate, 2);
    mixInto(b, fm(400, 2.1, 3, 0, 0.2, kSfxRate, 0.05), 0, 0.3);
  } else if (surface == "ice") {
    b = bell(2400, 0.12, kSfxRate, {1, 2.7, 5.1}, 0.03);
    Buffer n = noise(0.06, kSfxRate, rng, 0.001, 0.01);
    filter(n, Pass::high, 3000, 3000, kSfxRate);
    mixInto(b, n, 0, 0.4);
  } else {
    // Grains underfoot: many small clicks, coloured by the ground.
    const std::map<std::string, std::pair<double, double>> grains = {{"grass", {2500, 0.18}},
                                                                     {"forest", {1800, 0.2}},
                                                                     {"sand", {3000, 0.16}},
                                                                     {"snow", {4000, 0.2}},
                                                                     {"crunchy", {1400, 0.14}}};
    // A ground missing from the table gets a middling 2000 Hz and 0.15 s. The first number is the
    // band's centre and the second the step's length.
    const auto g = grains.contains(surface) ? grains.at(surface) : std::pair{2000.0, 0.15};
    b = noise(g.second, kSfxRate, rng, 0.01, g.second / 3);
    // Three samples in ten keep their strength and the others drop to a quarter, which roughens
    // the noise into grains. It must come before the filter, which gives the grains the ground's
    // colour.
    for (float& v : b) v *= rng.uniform() < 0.3 ? 1.0F : 0.25F;
    filter(b, Pass::band, g.first, g.first * 0.6, kSfxRate, 1.2);
  }
  return b;
}

// Count small bells of random pitch. Their number is what separates the money sounds: 2 under the
// shop window, 3 to buy, 4 for loot, 5 to sell, 6 for a trade.
Buffer coins(Rng& rng, int count) {
  Buffer out;
  for (int i = 0; i < count; ++i) {
    Buffer ping = bell(rng.uniform(2600, 4200), 0.35, kSfxRate, {1, 1.52, 2.4, 3.9}, 0.09);
    // Each coin falls 0.05 s after the last with up to 0.02 s of jitter: the third (i = 2) lands
    // between 0.13 and 0.15 s. The jitter is smaller than the spacing, so coins stay in order.
    mixInto(out, ping, static_cast<std::size_t>((0.03 + 0.05 * i + rng.uniform(0, 0.02)) * kSfxRate), 0.5);
  }
  return out;
}

// A short melody, one note each step. Horn picks a filtered saw, for calls and battles; without it
// a softer triangle plays.
Buffer fanfare(const std::vector<double>& notes, double step, bool horn) {
  Buffer out;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const bool last = i + 1 == notes.size();
    // Notes last one and a half steps, so each overlaps the next by half a step, and the last is
    // held for four. With a step of 0.12 s that is 0.18 s, then 0.48 s.
    const double len = last ? step * 4 : step * 1.5;
    Buffer n = tone(horn ? Wave::saw : Wave::triangle, notes[i], notes[i], len, kSfxRate, 0.02, len / 1.5);
    if (horn) filter(n, Pass::low, 2200, 1200, kSfxRate);
    // A quiet sine at one and a half times the pitch, a fifth above, thickens each note. It joins
    // after the horn's filter, so it is not dulled.
    Buffer fifth = tone(Wave::sine, notes[i] * 1.5, notes[i] * 1.5, len, kSfxRate, 0.02, len / 2);
    mixInto(n, fifth, 0, 0.3);
    mixInto(out, n, static_cast<std::size_t>(step * static_cast<double>(i) * kSfxRate), 0.5);
  }
  return out;
}

// Equal temperament counted from A4: note(0) is 440 Hz, note(12) 880 and note(-12) 220. Chords
// below are therefore gaps in semitones: 0, 4, 7, 12 is a major chord with its octave.
double note(int semitonesFromA4) {
  return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

// The recipe of one effect key.
Buffer makeEffect(const std::string& key, Rng& rng) {
  // The key is cut at its first slash: combat/bow_shot gives combat and bow_shot. Without a slash
  // both parts are the whole key. A name its group does not know falls through the later groups to
  // the blip at the end, except in step, monster and shop, which answer to whatever name they get.
  const std::string group = key.substr(0, key.find('/'));
  const std::string name = key.substr(key.find('/') + 1);
  const auto starts = [&](const char* p) { return name.rfind(p, 0) == 0; };
  if (group == "ui") {
    if (name == "click") return tone(Wave::sine, 1800, 1200, 0.035, kSfxRate, 0.001, 0.01);
    if (name == "error") {
      Buffer a = tone(Wave::square, 330, 330, 0.12, kSfxRate, 0.002, 0.08);
      // The second, lower tone starts at 0.12 s, just as the first ends, so the pair steps down.
      // The filter then takes the edge off both squares at once.
      mixInto(a, tone(Wave::square, 247, 247, 0.18, kSfxRate, 0.002, 0.1), static_cast<std::size_t>(0.12 * kSfxRate));
      filter(a, Pass::low, 2500, 2500, kSfxRate);
      return a;
    }
    if (name == "tab_switch") return tone(Wave::triangle, 900, 1100, 0.05, kSfxRate, 0.001, 0.02);
    if (name == "slider_tick") return tone(Wave::sine, 2400, 2400, 0.02, kSfxRate, 0.001, 0.006);
    if (name == "toggle_on") return chime({note(3), note(10)}, 0.05, 0.15);
    if (name == "toggle_off") return chime({note(10), note(3)}, 0.05, 0.15);
    if (name == "hotbar_ready") return chime({note(15)}, 0, 0.4);
    if (name == "not_ready") return tone(Wave::triangle, 300, 260, 0.1, kSfxRate, 0.002, 0.04);
    if (name == "target") return tone(Wave::sine, 1400, 1700, 0.06, kSfxRate, 0.002, 0.03);
    if (name == "drag_item") return whoosh(rng, 0.12, 1500, 3000);
    if (name == "drop_item_slot") return hit(rng, 180, 0.4, 2500);
    if (name == "notification") return chime({note(7), note(12)}, 0.09, 0.5);
    // A common rush for the windows, with extras for some: book and scroll lose their low end and
    // sound like paper, the chest gains a thud, the shop a few coins. Other names, such as
    // open_bag, get the rush alone.
    if (starts("open_")) {
      Buffer b = whoosh(rng, 0.22, 500, 3500);
      if (name == "open_book" || name == "open_scroll") filter(b, Pass::high, 1200, 1200, kSfxRate);
      if (name == "open_chest") mixInto(b, thump(140, 0.2), 0, 0.8);
      if (name == "open_shop") mixInto(b, coins(rng, 2), 0, 0.4);
      return b;
    }
    // The opening rush turned round, falling where that one rises.
    if (starts("close_")) return whoosh(rng, 0.18, 3000, 500);
  }
  if (group == "combat") {
    if (starts("swing_")) {
      // Weight is told by length and brightness: a heavy swing lasts 0.38 s and reaches 1800, a
      // dagger 0.22 s and 4500. The sword matches no name here and takes the defaults, 0.22 s from
      // 900 to 3000.
      const double len = name == "swing_heavy" ? 0.38 : name == "swing_axe" || name == "swing_blunt" ? 0.3 : 0.22;
      const double hi = name == "swing_dagger" ? 4500 : name == "swing_heavy" ? 1800 : 3000;
      return whoosh(rng, len, hi * 0.3, hi, 1.8);
    }
    if (name == "block") return bell(650, 0.45, kSfxRate, {1, 2.41, 3.93, 5.3}, 0.12);
    if (name == "bow_shot") {
      Buffer b = pluck(180, 0.35, kSfxRate, rng, 0.3);
      mixInto(b, whoosh(rng, 0.2, 1500, 5000), 0, 0.5);
      return b;
    }
    if (name == "throw") return whoosh(rng, 0.28, 600, 2200, 1.4);
    if (name == "critical_hit") {
      Buffer b = hit(rng, 90, 1.2, 5000);
      mixInto(b, bell(1300, 0.4, kSfxRate, {1, 2.7, 5.2}, 0.12), 0, 0.4);
      return b;
    }
    if (name == "arrow_hit_flesh") return hit(rng, 150, 0.9, 2600);
    if (name == "hit_blade_flesh") return hit(rng, 130, 1.1, 4200);
    if (name == "hit_blunt_flesh" || name == "hit_flesh") return hit(rng, 95, 0.6, 1500);
    if (name == "hit_player_soft") return hit(rng, 110, 0.5, 1800);
    if (name == "hit_armor") {
      Buffer b = bell(900, 0.35, kSfxRate, {1, 2.13, 3.6, 5.9}, 0.08);
      mixInto(b, hit(rng, 120, 0.5, 3000), 0, 0.7);
      return b;
    }
    if (name == "hit_bone") {
      Buffer b = bell(700, 0.18, kSfxRate, {1, 1.9, 3.3}, 0.03);
      mixInto(b, hit(rng, 160, 1.0, 5000), 0, 0.6);
      return b;
    }
    if (name == "hit_shell") return hit(rng, 220, 1.4, 6000);
    if (name == "hit_slime") {
      Buffer b = fm(140, 0.5, 6, 1, 0.3, kSfxRate, 0.1);
      filter(b, Pass::low, 1200, 300, kSfxRate, 2);
      return b;
    }
    if (name == "hit_stone") return hit(rng, 70, 1.2, 2200);
    if (name == "wand_bolt_hit") return elementSound("lightning", true, rng);
  }
  if (group == "spell") {
    // The names are put together the same way in effectKeys, so an element must be added to both
    // lists: here alone it is not built, there alone it gets the blip.
    for (const char* element : {"fire", "ice", "lightning", "earth", "death", "blood"}) {
      if (name == std::string(element) + "_cast") return elementSound(element, false, rng);
      if (name == std::string(element) + "_impact") return elementSound(element, true, rng);
    }
    if (name == "heal" || name == "heal_friend") {
      Buffer b = chime({note(12), note(16), note(19), note(24)}, 0.07, 0.6);
      mixInto(b, whoosh(rng, 0.6, 2000, 6000), 0, 0.2);
      return b;
    }
    if (name == "light") return chime({note(19), note(24), note(28)}, 0.03, 0.9);
    if (name == "haste" || name == "night_dash") return whoosh(rng, 0.35, 800, 6000, 2);
    if (name == "conjure") {
      // Rising and bright: something is being made out of the air.
      Buffer b = chime({note(5), note(9), note(12), note(17)}, 0.06, 0.6, 1.3);
      mixInto(b, whoosh(rng, 0.5, 600, 5000, 1.8), 0, 0.35);
      return b;
    }
    if (name == "summon") {
      // Low and heavy: something arrives from below.
      Buffer b = chime({note(-12), note(-5), note(0)}, 0.12, 0.9, 0.6);
      mixInto(b, thump(55, 0.5), 0, 0.8);
      mixInto(b, whoosh(rng, 0.7, 3000, 250, 1.0), 0, 0.3);
      return b;
    }
    if (name == "magic_shield_up") {
      // A shimmer that closes round the caster.
      Buffer b = bell(1200, 0.6, kSfxRate, {1, 1.5, 2.01, 3.02}, 0.25);
      mixInto(b, tone(Wave::sine, 400, 1600, 0.35, kSfxRate, 0.01, 0.1), 0, 0.5);
      return b;
    }
    if (name == "buff_generic" || name == "challenge" || name == "stone_skin") {
      Buffer b = chime({note(0), note(7), note(12)}, 0.08, 0.7, 0.8);
      if (name == "stone_skin") mixInto(b, elementSound("earth", false, rng), 0, 0.5);
      if (name == "challenge") mixInto(b, fanfare({note(-12), note(-5)}, 0.12, true), 0, 0.6);
      return b;
    }
    if (name == "physical_cast" || name == "cone_wave" || name == "push" || name == "pull") {
      return whoosh(rng, 0.4, name == "pull" ? 3000 : 400, name == "pull" ? 400 : 3000, 1.0);
    }
    if (name == "physical_impact") return hit(rng, 80, 1.0, 2500);
    if (name == "chain_jump") return elementSound("lightning", true, rng);
    if (name == "life_drain") return elementSound("death", false, rng);
    // The second argument asks for the impact sound, so the arrow alone gets the cast and the
    // other two the impact.
    if (name == "hailstorm" || name == "frozen_ground" || name == "ice_arrow")
      return elementSound("ice", name != "ice_arrow", rng);
    if (name == "inferno" || name == "fire_pillar" || name == "dragon_breath" || name == "scorching_earth") {
      Buffer b = elementSound("fire", false, rng);
      // The blast is laid over the cast 0.2 s in, at sample 4410, before the cast has ended, so
      // the flare runs into the burst.
      mixInto(b, elementSound("fire", true, rng), static_cast<std::size_t>(0.2 * kSfxRate));
      return b;
    }
    if (name == "wild_growth" || name == "magic_wall" || name == "ground_slam") return elementSound("earth", true, rng);
    if (name == "magic_shield_absorb") return bell(1500, 0.3, kSfxRate, {1, 1.5, 2.5}, 0.1);
    if (name == "stealth_enter") return whoosh(rng, 0.5, 3000, 300, 0.8);
    if (name == "leap" || name == "female_leaping") {
      Buffer b = whoosh(rng, 0.35, 500, 2500);
      // The humanoid voice is made for both names and mixed at gain 0 for female_leaping. Its
      // noise still moves rng on, so leaving the call out would alter the fey voice that follows.
      mixInto(b, creatureVoice("humanoid", "hurt", rng), 0, name == "female_leaping" ? 0.0 : 0.3);
      if (name == "female_leaping") mixInto(b, creatureVoice("fey", "hurt", rng), 0, 0.25);
      return b;
    }
    if (name == "rain_of_arrows") {
      Buffer b;
      // Six rushes 0.07 s apart: the last starts at 0.35 s, while earlier ones are still sounding.
      // Each has its own noise, so they do not merge into one.
      for (int i = 0; i < 6; ++i)
        mixInto(b, whoosh(rng, 0.25, 2000, 5000), static_cast<std::size_t>(i * 0.07 * kSfxRate), 0.5);
      return b;
    }
    if (name == "out_of_mana") return tone(Wave::sine, 500, 200, 0.3, kSfxRate, 0.005, 0.12);
    if (name == "blood_cast") return elementSound("blood", false, rng);
  }
  if (group == "status") {
    if (name == "stun") return chime({note(24), note(27), note(24)}, 0.06, 0.3);
    if (name == "freeze_slow") return elementSound("ice", true, rng);
    if (name == "burn_tick") return elementSound("fire", true, rng);
    if (name == "bleed_tick") return fm(90, 1.5, 3, 0, 0.2, kSfxRate, 0.06);
    if (name == "poison_tick") return fm(300, 0.25, 5, 1, 0.25, kSfxRate, 0.08);
  }
  // The name is the ground itself, passed on as it is.
  if (group == "step") return footstep(name, rng);
  if (group == "monster") {
    // This and insect_squeak must be taken before the split below, which would read them as a
    // family and an action: boss_intro would become an unknown family's dying cry.
    if (name == "boss_intro") {
      Buffer b = fanfare({note(-24), note(-21), note(-17)}, 0.3, true);
      mixInto(b, thump(45, 1.2), 0, 0.8);
      return b;
    }
    if (name == "insect_squeak") return creatureVoice("insect", "aggro", rng);
    // Cut at the last underscore, because families may hold one themselves: bell_spectre_hurt must
    // give bell_spectre and hurt.
    const std::size_t cut = name.rfind('_');
    return creatureVoice(name.substr(0, cut), name.substr(cut + 1), rng);
  }
  if (group == "player") {
    if (name == "death") return fanfare({note(-5), note(-9), note(-12), note(-17)}, 0.22, false);
    if (name == "revive") return chime({note(0), note(4), note(7), note(12), note(16)}, 0.08, 0.8);
    if (name == "xp_tick") return chime({note(24)}, 0, 0.15);
    if (name == "level_up") return fanfare({note(0), note(4), note(7), note(12)}, 0.12, false);
    if (name == "low_health") {
      // This sound loops, so its length is the heart's tempo: two thumps at 0 and 0.22 s, then
      // silence up to one full second.
      Buffer b = silence(1.0, kSfxRate);
      mixInto(b, thump(55, 0.15), 0, 1.0);
      mixInto(b, thump(50, 0.15), static_cast<std::size_t>(0.22 * kSfxRate), 0.7);
      // Holds the loop at exactly 22050 samples whatever the mixing did to the length; a longer
      // buffer would slow the beat.
      b.resize(static_cast<std::size_t>(1.0 * kSfxRate));
      return b;
    }
  }
  if (group == "item") {
    if (name == "equip_weapon") {
      Buffer b = whoosh(rng, 0.2, 2000, 5000);
      mixInto(b, bell(1100, 0.3, kSfxRate, {1, 2.2, 3.7}, 0.08), static_cast<std::size_t>(0.12 * kSfxRate), 0.6);
      return b;
    }
    if (name == "equip_armor") {
      Buffer b = noise(0.25, kSfxRate, rng, 0.02, 0.08);
      filter(b, Pass::band, 900, 600, kSfxRate, 1);
      mixInto(b, bell(700, 0.2, kSfxRate, {1, 2.6}, 0.05), static_cast<std::size_t>(0.1 * kSfxRate), 0.3);
      return b;
    }
    if (name == "potion_drink") {
      Buffer b;
      for (int i = 0; i < 3; ++i)
        mixInto(b, fm(300 + 40 * i, 0.5, 4, 0, 0.12, kSfxRate, 0.04), static_cast<std::size_t>(i * 0.13 * kSfxRate));
      return b;
    }
    // Borrows the recipe of another key. That recipe draws no noise, so the two differ only in
    // loudness, which main takes from the asking key: 0.13 here against 0.08 for ui.
    if (name == "inventory_full") return makeEffect("ui/error", rng);
    if (name == "stash_deposit") return hit(rng, 160, 0.4, 1500);
  }
  if (group == "loot") {
    if (name == "coins") return coins(rng, 4);
    if (name == "pickup") return tone(Wave::sine, 600, 1200, 0.08, kSfxRate, 0.002, 0.04);
    if (name == "drop") return hit(rng, 150, 0.3, 1200);
    if (name == "drop_rare") return chime({note(19), note(23), note(26), note(31)}, 0.05, 0.8);
  }
  if (group == "quest") {
    if (name == "accept") return chime({note(7), note(12)}, 0.1, 0.6);
    if (name == "progress") return chime({note(19)}, 0, 0.3);
    if (name == "ready") return chime({note(12), note(19)}, 0.08, 0.5);
    if (name == "complete") return fanfare({note(0), note(7), note(12), note(16)}, 0.1, false);
    if (name == "unlock") return chime({note(12), note(16), note(19)}, 0.06, 0.6);
  }
  if (group == "forge") {
    if (name == "hammer" || name == "forging") {
      Buffer b = bell(1000, 0.6, kSfxRate, {1, 2.76, 4.2, 6.1}, 0.15);
      mixInto(b, hit(rng, 120, 1.0, 5000), 0, 0.7);
      // Forging is the hammer with a second, slightly higher ring 0.35 s later; hammer alone stops
      // at one blow.
      if (name == "forging")
        mixInto(b, bell(1050, 0.6, kSfxRate, {1, 2.76, 4.2}, 0.15), static_cast<std::size_t>(0.35 * kSfxRate), 0.7);
      return b;
    }
    if (name == "cooling") {
      Buffer b = noise(0.9, kSfxRate, rng, 0.01, 0.35);
      filter(b, Pass::high, 3500, 2500, kSfxRate);
      return b;
    }
    if (name == "enhance_success") return chime({note(12), note(19), note(24)}, 0.04, 0.6);
    if (name == "enhance_fail") return fanfare({note(0), note(-6)}, 0.12, false);
    if (name == "holy_rite") return chime({note(0), note(7), note(12), note(19), note(24)}, 0.1, 1.2, 0.9);
    if (name == "shard_apply") return chime({note(22), note(29)}, 0.05, 0.6);
    if (name == "salvage") return hit(rng, 100, 1.3, 3000);
    if (name == "recipe_learned") return chime({note(5), note(9), note(12), note(17)}, 0.07, 0.7);
  }
  // Buying rings 3 coins; any other name in this group rings 5.
  if (group == "shop") return coins(rng, name == "buy" ? 3 : 5);
  if (group == "social") {
    if (name == "chat_whisper") return chime({note(19), note(16)}, 0.06, 0.3);
    if (name == "chat_send") return tone(Wave::sine, 900, 1300, 0.06, kSfxRate, 0.002, 0.02);
    if (name == "party_invite") return chime({note(7), note(11), note(14)}, 0.08, 0.5);
    if (name == "player_joined") return chime({note(0), note(7)}, 0.1, 0.4);
    if (name == "trade_request") return chime({note(12), note(12)}, 0.12, 0.3);
    if (name == "trade_complete") return coins(rng, 6);
  }
  if (group == "world") {
    if (name == "door_open" || name == "door_close") {
      Buffer creak = fm(name == "door_open" ? 180 : 240, 0.5, 8, 2, 0.5, kSfxRate, 0.3);
      filter(creak, Pass::band, 900, 700, kSfxRate, 2);
      // The thud tells the direction: an opening door creaks first and knocks at 0.4 s, a closing
      // one knocks at 0.1 s, near the start of its creak.
      mixInto(creak, thump(90, 0.2), static_cast<std::size_t>((name == "door_open" ? 0.4 : 0.1) * kSfxRate), 1.0);
      return creak;
    }
    if (name == "stairs_up" || name == "stairs_down") {
      Buffer b;
      // Four stone steps that grow or fade with the climb: going up the gains are 0.6, 0.7, 0.8
      // and 0.9, going down 1.0, 0.88, 0.76 and 0.64.
      for (int i = 0; i < 4; ++i)
        mixInto(b, footstep("stone", rng), static_cast<std::size_t>(i * 0.16 * kSfxRate),
                name == "stairs_up" ? 0.6 + 0.1 * i : 1.0 - 0.12 * i);
      return b;
    }
    // Three keys share this recipe. The rush still differs between them, because main seeds rng
    // from the id; the chime is the same in each.
    if (name == "teleport_stone_warp" || name == "instance_enter" || name == "teleport_stone_discover") {
      Buffer b = whoosh(rng, 0.8, 300, 6000, 3);
      mixInto(b, chime({note(12), note(19), note(24), note(31)}, 0.08, 0.8), 0, 0.6);
      return b;
    }
    if (name == "altar_offer") return chime({note(-12), note(-5), note(0)}, 0.15, 1.4, 0.9);
    if (name == "thunder") {
      Buffer b = noise(3.0, kSfxRate, rng, 0.01, 0.9);
      filter(b, Pass::low, 400, 80, kSfxRate, 0.9);
      Buffer crack = noise(0.3, kSfxRate, rng, 0.001, 0.06);
      filter(crack, Pass::low, 3000, 800, kSfxRate);
      mixInto(b, crack, 0, 0.8);
      return b;
    }
    if (name == "night_reign_begin") {
      Buffer b = fanfare({note(-24), note(-17), note(-12)}, 0.35, true);
      mixInto(b, bell(110, 2.5, kSfxRate, {1, 2.4, 2.9, 4.1, 5.3}, 0.9), 0, 0.8);
      return b;
    }
    if (name == "night_reign_call") {
      // A horn calling the hunters in, over a war drum: the begin's bell tolls alone.
      Buffer b = fanfare({note(-17), note(-12), note(-17), note(-12), note(-5)}, 0.22, true);
      // The drum falls every 0.44 s, two of the horn's 0.22 s steps, so its first three beats meet
      // the first, third and fifth notes and the fourth lands under the held last one.
      for (int i = 0; i < 4; ++i)
        mixInto(b, thump(60, 0.3), static_cast<std::size_t>(i * 0.44 * kSfxRate), 0.7);
      return b;
    }
    if (name == "night_reign_victory") return fanfare({note(0), note(4), note(7), note(12), note(16)}, 0.14, true);
    if (name == "night_reign_defeat") return fanfare({note(0), note(-2), note(-5), note(-12)}, 0.25, true);
  }
  if (group == "arena") {
    if (name == "start") return fanfare({note(-12), note(-12), note(-5)}, 0.18, true);
    if (name == "victory") return fanfare({note(0), note(4), note(7), note(12)}, 0.12, true);
    if (name == "defeat") return fanfare({note(-5), note(-8), note(-12)}, 0.3, true);
  }
  if (group == "instance") {
    if (name == "complete") return fanfare({note(0), note(5), note(9), note(12)}, 0.13, false);
    if (name == "boss_killed") return fanfare({note(-12), note(-5), note(0), note(7)}, 0.16, true);
  }
  if (group == "critter") {
    if (name == "frog_croak") return creatureVoice("reptile", "aggro", rng);
    if (name == "frog_hop") return tone(Wave::sine, 300, 600, 0.07, kSfxRate, 0.002, 0.03);
    if (name == "bird_chirp") {
      Buffer b;
      for (int i = 0; i < 3; ++i)
        mixInto(b, tone(Wave::sine, 3200, 4200, 0.06, kSfxRate, 0.005, 0.03),
                static_cast<std::size_t>(i * 0.09 * kSfxRate));
      return b;
    }
    if (name == "bird_wings") {
      Buffer b;
      for (int i = 0; i < 5; ++i)
        mixInto(b, whoosh(rng, 0.08, 800, 1500), static_cast<std::size_t>(i * 0.07 * kSfxRate));
      return b;
    }
    if (name == "fox_yip") return creatureVoice("wolf", "hurt", rng);
    if (name == "cat_meow") return creatureVoice("fey", "aggro", rng);
    if (name == "cat_purr") return fm(28, 1, 4, 4, 1.2, kSfxRate, 1.5);
    if (name == "fox_steps" || name == "salamander_steps") {
      Buffer b;
      for (int i = 0; i < 4; ++i)
        mixInto(b, footstep("grass", rng), static_cast<std::size_t>(i * 0.12 * kSfxRate), 0.5);
      return b;
    }
    if (name == "snake_emerge") {
      Buffer b = noise(0.7, kSfxRate, rng, 0.1, 0.4);
      filter(b, Pass::high, 5000, 4000, kSfxRate);
      return b;
    }
  }
  // A key without a recipe of its own: a neutral soft blip, never silence.
  return tone(Wave::triangle, 700, 600, 0.1, kSfxRate, 0.003, 0.04);
}

// The list of what gets built: main makes these keys and no others, in this order, which is also
// the order of the catalog. List a key once, since a repeat would write its file again and enter
// its id twice. A key added here without a recipe in makeEffect comes out as the neutral blip.
std::vector<std::string> effectKeys() {
  std::vector<std::string> keys;
  const auto add = [&](const std::string& group, std::initializer_list<const char*> names) {
    for (const char* n : names) keys.push_back(group + "/" + n);
  };
  add("ui", {"click",      "error",      "tab_switch", "slider_tick",    "toggle_on",   "toggle_off",
             "open_bag",   "open_book",  "open_map",   "open_shop",      "open_forge",  "open_scroll",
             "open_chest", "open_panel", "close_bag",  "close_book",     "close_panel", "hotbar_ready",
             "not_ready",  "target",     "drag_item",  "drop_item_slot", "notification"});
  add("combat", {"block",           "bow_shot",        "throw",           "critical_hit", "arrow_hit_flesh",
                 "hit_blade_flesh", "hit_blunt_flesh", "hit_player_soft", "hit_armor",    "hit_bone",
                 "hit_flesh",       "hit_shell",       "hit_slime",       "hit_stone",    "wand_bolt_hit",
                 "swing_axe",       "swing_blunt",     "swing_dagger",    "swing_heavy",  "swing_sword"});
  add("spell", {"heal",
                "heal_friend",
                "light",
                "haste",
                "buff_generic",
                "challenge",
                "conjure",
                "summon",
                "physical_cast",
                "physical_impact",
                "chain_jump",
                "life_drain",
                "hailstorm",
                "inferno",
                "fire_pillar",
                "dragon_breath",
                "scorching_earth",
                "frozen_ground",
                "wild_growth",
                "stone_skin",
                "magic_wall",
                "magic_shield_up",
                "magic_shield_absorb",
                "night_dash",
                "stealth_enter",
                "ice_arrow",
                "leap",
                "female_leaping",
                "ground_slam",
                "pull",
                "push",
                "rain_of_arrows",
                "cone_wave",
                "out_of_mana"});
  // Two keys for each element, twelve in all; the names have to match the loop in makeEffect's
  // spell group.
  for (const char* e : {"fire", "ice", "lightning", "earth", "death", "blood"}) {
    keys.push_back(std::string("spell/") + e + "_cast");
    keys.push_back(std::string("spell/") + e + "_impact");
  }
  add("status", {"stun", "freeze_slow", "burn_tick", "bleed_tick", "poison_tick"});
  add("step", {"stone", "crunchy", "forest", "grass", "wood", "sand", "snow", "ice", "water"});
  // Three cries for each family. The names match the rows of the table in creatureVoice.
  for (const char* family :
       {"pumpkin",     "scarecrow",    "crow",   "hag",     "banshee", "gargoyle",  "bell_spectre", "bone_giant",
        "abomination", "hollow_rider", "mouse",  "rodent",  "insect",  "slime",     "spider",       "bat",
        "goblin",      "wolf",         "dragon", "undead",  "ghost",   "elemental", "ogre_giant",   "sea",
        "demon",       "bird",         "fey",    "reptile", "beast",   "humanoid",  "generic"}) {
    for (const char* action : {"aggro", "hurt", "death"})
      keys.push_back(std::string("monster/") + family + "_" + action);
  }
  add("monster", {"insect_squeak", "boss_intro"});
  add("player", {"death", "revive", "xp_tick", "low_health", "level_up"});
  add("item", {"equip_weapon", "equip_armor", "potion_drink", "inventory_full", "stash_deposit"});
  add("loot", {"coins", "pickup", "drop", "drop_rare"});
  add("quest", {"accept", "progress", "ready", "complete", "unlock"});
  add("forge", {"enhance_success", "enhance_fail", "holy_rite", "shard_apply", "salvage", "recipe_learned", "hammer",
                "forging", "cooling"});
  add("shop", {"buy", "sell"});
  add("social", {"chat_whisper", "chat_send", "party_invite", "player_joined", "trade_complete", "trade_request"});
  add("world", {"altar_offer", "door_open", "door_close", "stairs_up", "stairs_down", "teleport_stone_discover",
                "teleport_stone_warp", "instance_enter", "thunder", "night_reign_begin", "night_reign_call",
                "night_reign_victory", "night_reign_defeat"});
  add("arena", {"start", "victory", "defeat"});
  add("instance", {"complete", "boss_killed"});
  add("critter", {"frog_croak", "frog_hop", "bird_chirp", "bird_wings", "fox_yip", "fox_steps", "cat_meow", "cat_purr",
                  "salamander_steps", "snake_emerge"});
  return keys;
}

// Some sounds come in takes, so repeats do not sound mechanical.
int takesOf(const std::string& key) {
  // rfind with position 0 tests whether the key begins with the text. More than one take changes
  // the ids: step/stone is written as step/stone_1 to step/stone_3 and has no plain entry, so
  // raising a key from 1 renames it in the catalog.
  if (key.rfind("step/", 0) == 0) return 3;
  // Only names that begin this way count: hit_bone gets two takes, while critical_hit and
  // arrow_hit_flesh stay at one.
  if (key.rfind("combat/swing_", 0) == 0 || key.rfind("combat/hit_", 0) == 0) return 2;
  if (key == "ui/click") return 2;
  return 1;
}

// How loud each kind sits against the others.
double loudnessOf(const std::string& key) {
  // The target that main hands to level(). The first match wins, and groups not named here take
  // 0.13. It is asked with the key and not the id, so the takes of one sound share a target.
  if (key.rfind("ui/", 0) == 0) return 0.08;
  if (key.rfind("step/", 0) == 0) return 0.07;
  if (key.rfind("critter/", 0) == 0) return 0.07;
  if (key == "world/thunder") return 0.2;
  if (key.rfind("monster/", 0) == 0) return 0.12;
  return 0.13;
}

// --- output --------------------------------------------------------------------

void writeOgg(const fs::path& path, const Buffer& interleaved, int rate, int channels, double quality) {
  // libsndfile does not make folders, and main has just removed the whole audio folder, so each
  // file brings its own back.
  fs::create_directories(path.parent_path());
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
  // With no handle to ask, sf_strerror(nullptr) gives the reason the last open failed.
  if (!file) throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(nullptr));
  // The quality must be set before the first samples are written, and libsndfile reads it as a
  // double through the pointer. Effects use 0.35, music and beds 0.1, where a lower value makes
  // smaller files.
  sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality));
  // In small blocks: the Vorbis encoder takes its working space on the stack.
  const auto frames = interleaved.size() / static_cast<std::size_t>(channels);
  constexpr std::size_t kBlock = 4096;
  for (std::size_t at = 0; at < frames; at += kBlock) {
    // The last block takes what is left: 10000 frames go out as 4096, 4096 and 1808.
    const std::size_t count = std::min(kBlock, frames - at);
    // The call counts frames, but the pointer moves in single floats, hence the multiplication: in
    // stereo, frame 4096 begins at float 8192.
    sf_writef_float(file, interleaved.data() + at * static_cast<std::size_t>(channels), static_cast<sf_count_t>(count));
  }
  // Closing writes out what the encoder still holds; without it the file would lack its end.
  sf_close(file);
}

// Puts a text in quotes for the catalog, with a backslash before each quote and backslash. Other
// characters pass unchanged, so ids and file names must hold no control characters.
std::string jsonText(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// One entry of the catalog. main fills it with designated initialisers, which must follow the
// order of the fields, so moving a field here breaks those places.
struct CatalogLine {
  std::string id, file;
  double volume = 1;
  bool loop = false, preload = false;
  std::vector<std::string> contexts;
  std::int64_t durationMs = 0;
};

// Writes an entry on one line and leaves out fields that still hold their default. The track
// night_reign, with volume 1 and no contexts, comes out with just its id, its file and loop.
std::string entryJson(const CatalogLine& e) {
  std::ostringstream out;
  out << "{\"id\":" << jsonText(e.id) << ",\"file\":" << jsonText(e.file);
  // Comparing doubles exactly works because the volumes used are the literals 1 and 2. A reader of
  // the catalog must take a missing volume as 1.
  if (e.volume != 1) out << ",\"volume\":" << e.volume;
  if (e.loop) out << ",\"loop\":true";
  if (e.preload) out << ",\"preload\":true";
  // 0 stands for a length not given, as main sets it for music and beds.
  if (e.durationMs > 0) out << ",\"durationMs\":" << e.durationMs;
  if (!e.contexts.empty()) {
    out << ",\"contexts\":[";
    for (std::size_t i = 0; i < e.contexts.size(); ++i) out << (i ? "," : "") << jsonText(e.contexts[i]);
    out << "]";
  }
  out << "}";
  return out.str();
}

std::vector<std::string> floors(std::initializer_list<int> ids) {
  std::vector<std::string> out;
  for (int id : ids) out.push_back("floor:" + std::to_string(id));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sfxgen <repository root>\n");
    return 2;
  }
  const fs::path root = argv[1];
  const fs::path audio = root / "assets" / "audio";
  // Deletes the whole folder, so files of keys that have since been dropped do not linger. Nothing
  // made by hand can be kept there, and it must come before the first writeOgg.
  fs::remove_all(audio);
  std::vector<CatalogLine> sfx, music, ambience;

  for (const std::string& key : effectKeys()) {
    const int takes = takesOf(key);
    for (int take = 1; take <= takes; ++take) {
      // The suffix appears only where there are several takes: ui/click gives ui/click_1 and
      // ui/click_2, ui/error stays as it is.
      const std::string id = takes > 1 ? key + "_" + std::to_string(take) : key;
      // A fresh generator for each id: takes get different noise, and adding, removing or moving a
      // key leaves the other sounds as they were.
      Rng rng(seedOf(id));
      // The recipe is looked up by key, not id; ui/click_2 matches no recipe and would come out as
      // the blip.
      Buffer b = makeEffect(key, rng);
      // Recipes without noise give the same take each time: each later take
      // is pitched a little apart so no two takes are one sound.
      if (take > 1) b = repitch(b, 1.0 + 0.06 * (take - 1));
      // Both steps follow repitch, which makes a new buffer with new ends. Level comes last so
      // that nothing after it changes the loudness it has set.
      declick(b, kSfxRate);
      level(b, loudnessOf(key));
      // The tolling bell's sounds keep their key; their files are named for the bell.
      std::string stem = id;
      // 12 is the length of bell_spectre. Only the file's name changes, so
      // monster/bell_spectre_hurt is the id of audio/sfx/monster/tolling_bell_hurt.ogg.
      if (const auto at = stem.find("bell_spectre"); at != std::string::npos) stem.replace(at, 12, "tolling_bell");
      // The path is relative to assets/, and the same text goes to the disk and into the catalog,
      // so the two cannot drift apart.
      const std::string file = "audio/sfx/" + stem + ".ogg";
      writeOgg(root / "assets" / file, b, kSfxRate, 1, 0.35);
      // The effects' volume setting starts at 5 %: the catalog lifts them to sit
      // beside the music.
      CatalogLine line{.id = id, .file = file, .volume = 2, .contexts = {}};
      // Measured on the finished buffer, so a repitched take reports its own length: 22050 samples
      // give 1000 ms, and fractions are dropped.
      line.durationMs = static_cast<std::int64_t>(1000.0 * static_cast<double>(b.size()) / kSfxRate);
      // The heartbeat is the one effect that repeats; its recipe fixes its length for that reason.
      line.loop = key == "player/low_health";
      // An effect that is not loaded when first asked for is silent that
      // once; they are small, so all are loaded when the catalog is.
      line.preload = true;
      sfx.push_back(line);
    }
  }

  for (const TrackSpec& spec : tracks()) {
    const Buffer stereo = composeTrack(spec);
    const std::string file = "audio/music/" + spec.id + ".ogg";
    // The buffer is already interleaved and levelled by composeTrack, so it goes out as it is,
    // with 2 channels. Passing 1 here would play it at half speed.
    writeOgg(root / "assets" / file, stereo, kMusicRate, 2, 0.1);
    music.push_back(CatalogLine{.id = spec.id,
                                .file = file,
                                .volume = 1,
                                .loop = true,
                                .preload = false,
                                .contexts = spec.contexts,
                                .durationMs = 0});
  }

  for (const BedSpec& spec : beds()) {
    const Buffer mono = makeBed(spec);
    const std::string file = "audio/ambience/" + spec.id + ".ogg";
    // Beds are mono, at their own lower rate; makeBed has already joined their ends and set their
    // level.
    writeOgg(root / "assets" / file, mono, kBedRate, 1, 0.1);
    ambience.push_back(CatalogLine{.id = spec.id,
                                   .file = file,
                                   .volume = 2,
                                   .loop = true,
                                   .preload = false,
                                   .contexts = spec.contexts,
                                   .durationMs = 0});
  }

  // Written last, so if a sound cannot be written the old catalog is still in place. The folder
  // assets/import must exist beforehand, since opening a stream creates a file but no folder.
  std::ofstream out(root / "assets" / "import" / "audio.json");
  out << "{\n  \"places\": [],\n";
  // Writes one section. JSON allows no comma after a final item, so last drops the one behind the
  // section, and the loop does the same for its entries.
  const auto list = [&](const char* name, const std::vector<CatalogLine>& lines, bool last) {
    out << "  \"" << name << "\": [\n";
    for (std::size_t i = 0; i < lines.size(); ++i)
      out << "    " << entryJson(lines[i]) << (i + 1 < lines.size() ? ",\n" : "\n");
    out << "  ]" << (last ? "\n" : ",\n");
  };
  list("music", music, false);
  list("sfx", sfx, false);
  // There are no voices to list, but the section is still written, as an empty array.
  list("voice", {}, false);
  list("ambience", ambience, true);
  out << "}\n";
  // The first count is of files, so a key with three takes adds three.
  std::printf("sfxgen: %zu effects, %zu tracks, %zu beds\n", sfx.size(), music.size(), ambience.size());
  (void)floors;
  return 0;
}
