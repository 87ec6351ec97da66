/*
 * Turns worn armour into two kinds of look, carries those looks as text, and finds and composites
 * the pixels that show them. Armour entries become an ArmorLayerSet through ArmorLayerRules. A
 * chest look can be reduced further to a ChestLayerLook, which holds only a garment template and a
 * tier. The two tables are read from JSON and map a look to a sheet path, and for chest garments
 * also to a pair of palettes. Those palettes and the per-frame anchors have the form that
 * paletteSwap and compose take. Nothing here keeps mutable state between calls.
 */
#include "appearance/armor_layers.h"

#include <algorithm>
#include <charconv>
#include <regex>

#include <nlohmann/json.hpp>

#include "sim/progression/weapon_upgrade.h"

namespace quill::client {
namespace {

using Json = nlohmann::json;

// The pieces are views into `text`, so they must not outlive it. Empty pieces are kept: "a,,b"
// gives three, and empty text gives one empty piece, so the result has at least one element.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t p = text.find(sep, start);
    out.push_back(text.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) return out;
    start = p + 1;
  }
}

// Accepts a whole decimal number or nothing. A minus sign passes, so "-3" gives -3 and the callers
// clamp it; "7x", a leading space and a value too large for 64 bits are refused.
std::optional<std::int64_t> parseDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int64_t v = 0;
  const char* first = text.data();
  if (*first == '+') return std::nullopt;
  const auto [ptr, ec] = std::from_chars(first, first + text.size(), v);
  // from_chars stops at the first character it cannot use and still reports success, so the end
  // pointer has to be compared too.
  if (ec != std::errc() || ptr != first + text.size()) return std::nullopt;
  return v;
}

// The whole text must match: "5.3" and "12.10" pass, "123.1" and "5" do not. The pattern is static
// so that it is compiled only once.
bool isDesign(std::string_view text) {
  static const std::regex kDesign(R"(^\d{1,2}\.\d{1,2}$)");
  return std::regex_match(text.begin(), text.end(), kDesign);
}

// Table readers: a value of the wrong type fails the whole load.
struct BadTable {};

// Throws on a missing key, so callers can use the result unchecked. The reference points into
// `object` and lives no longer than the parsed document.
const Json& need(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) throw BadTable{};
  return *it;
}

// Goes through double so that 16 and 16.0 read alike; a fraction is cut off, so 16.9 gives 16.
int numberAsInt(const Json& v) {
  if (!v.is_number()) throw BadTable{};
  return static_cast<int>(v.get<double>());
}

// Only the layer file names are kept. The name and item fields are checked for their type and then
// dropped, so a malformed entry still fails the load. Outside the designs a numeric "item" is
// required; inside them "items" may be missing or empty, and only its first element is checked.
ArmorLayerPiece pieceOf(const Json& v, bool inDesigns) {
  if (!v.is_object()) throw BadTable{};
  const Json& layers = need(v, "layers");
  if (!layers.is_array() || !need(v, "name").is_string()) throw BadTable{};
  if (!inDesigns && !need(v, "item").is_number()) throw BadTable{};
  // The contains test must come first, because operator[] on a const Json may not be given a
  // missing key.
  if (inDesigns && v.contains("items")) {
    const Json& items = v["items"];
    if (!items.is_array() || (!items.empty() && !items[0].is_number())) throw BadTable{};
  }
  ArmorLayerPiece piece;
  for (const Json& l : layers) {
    if (!l.is_string()) throw BadTable{};
    piece.layers.push_back(l.get<std::string>());
  }
  return piece;
}

}  // namespace

// These names are both the keys of the text form and the slot keys of the JSON table, so changing
// one breaks stored tables and peers that still use the old spelling.
std::string_view armorLayerSlotName(ArmorLayerSlot slot) noexcept {
  switch (slot) {
    case ArmorLayerSlot::legs: return "legs";
    case ArmorLayerSlot::chest: return "chest";
    case ArmorLayerSlot::boots: return "boots";
    case ArmorLayerSlot::helmet: return "helmet";
  }
  return "legs";
}

// Searches through armorLayerSlotName, so both directions share one spelling. The match is exact:
// "Legs" finds nothing.
std::optional<ArmorLayerSlot> armorLayerSlotFromName(std::string_view name) noexcept {
  for (const ArmorLayerSlot s : kArmorLayerSlots) {
    if (armorLayerSlotName(s) == name) return s;
  }
  return std::nullopt;
}

// lookFor compares an entry's kind with this one, which keeps an item of the wrong kind from being
// shown in a slot.
sim::ItemKind armorLayerSlotKind(ArmorLayerSlot slot) noexcept {
  switch (slot) {
    case ArmorLayerSlot::legs: return sim::ItemKind::trousers;
    case ArmorLayerSlot::chest: return sim::ItemKind::armor;
    case ArmorLayerSlot::boots: return sim::ItemKind::boots;
    case ArmorLayerSlot::helmet: return sim::ItemKind::helmet;
  }
  return sim::ItemKind::generic;
}

std::int64_t armorLayerEquipmentSlot(ArmorLayerSlot slot) noexcept {
  switch (slot) {
    case ArmorLayerSlot::legs: return 9;
    case ArmorLayerSlot::chest: return 2;
    case ArmorLayerSlot::boots: return 10;
    case ArmorLayerSlot::helmet: return 8;
  }
  return 0;
}

std::string ArmorLayerLook::wireId() const {
  std::string out = std::string(sim::armorSubclassName(subclass)) + ":" + std::to_string(tier);
  // An enhancement of zero is left out, and parse reads a missing "+" as zero, so the short form
  // survives a round trip.
  if (enhance >= 1) out += "+" + std::to_string(enhance);
  return out;
}

std::string ArmorLayerLook::toString() const {
  return design ? wireId() + "@" + *design : wireId();
}

// "heavy:7+12" splits into "heavy" and "7+12", and the plus then separates tier 7 from enhancement
// 12. Numbers out of range are clamped, but malformed ones reject the look: "heavy:7+" leaves an
// empty enhancement, and "heavy:7+1+2" leaves "1+2".
std::optional<ArmorLayerLook> ArmorLayerLook::parse(std::string_view text) {
  const auto parts = split(text, ':');
  if (parts.size() != 2) return std::nullopt;
  const auto subclass = sim::parseArmorSubclass(parts[0]);
  if (!subclass) return std::nullopt;
  const std::size_t plus = parts[1].find('+');
  const auto tier = parseDecimal(plus == std::string_view::npos ? parts[1] : parts[1].substr(0, plus));
  const auto enhance =
      plus == std::string_view::npos ? std::optional<std::int64_t>(0) : parseDecimal(parts[1].substr(plus + 1));
  if (!tier || !enhance) return std::nullopt;
  return ArmorLayerLook{.subclass = *subclass,
                        .tier = sim::WeaponUpgrade::clampTier(*tier),
                        .enhance = sim::WeaponUpgrade::clampEnhance(*enhance)};
}

// Null means the slot shows nothing. The pointer leads into the set's own map, so it must not
// outlive the set.
const ArmorLayerLook* ArmorLayerSet::operator[](ArmorLayerSlot slot) const {
  const auto it = _looks.find(slot);
  return it == _looks.end() ? nullptr : &it->second;
}

std::string ArmorLayerSet::wireId() const {
  std::string out;
  const auto add = [&out](const std::string& item) {
    if (!out.empty()) out += ",";
    out += item;
  };
  // The map iterates in enum order, so equal sets give equal text no matter how they were filled.
  // Reordering ArmorLayerSlot would change that text.
  for (const auto& [slot, look] : _looks) add(std::string(armorLayerSlotName(slot)) + "=" + look.wireId());
  for (const auto& [slot, look] : _looks) {
    if (look.design) add(std::string(armorLayerSlotName(slot)) + ".icon=" + *look.design);
  }
  return out;
}

// Looks and designs are gathered apart and joined at the end, so "chest.icon=5.3" may stand before
// or after "chest=heavy:7+12". When a slot is repeated the last valid entry wins, and a later
// malformed one leaves the earlier in place. Empty text is a single item without "=", which gives
// an empty set.
ArmorLayerSet ArmorLayerSet::parse(std::string_view text) {
  std::map<ArmorLayerSlot, ArmorLayerLook> looks;
  std::map<ArmorLayerSlot, std::string> designs;
  constexpr std::string_view kIcon = ".icon";
  for (const std::string_view item : split(text, ',')) {
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = item.substr(0, eq);
    const std::string_view value = item.substr(eq + 1);
    // The key must be longer than the suffix, so that a slot name is left once it is cut off. A
    // bare ".icon" goes on to the plain slot lookup and is dropped there.
    if (key.size() > kIcon.size() && key.ends_with(kIcon)) {
      const auto slot = armorLayerSlotFromName(key.substr(0, key.size() - kIcon.size()));
      if (slot && isDesign(value)) designs[*slot] = std::string(value);
      continue;
    }
    const auto slot = armorLayerSlotFromName(key);
    if (!slot) continue;
    if (auto look = ArmorLayerLook::parse(value)) looks[*slot] = *look;
  }
  // A design without a look of its slot has nothing to name.
  for (auto& [slot, design] : designs) {
    if (const auto it = looks.find(slot); it != looks.end()) it->second.design = design;
  }
  return ArmorLayerSet(std::move(looks));
}

std::string_view chestLayerTemplateName(ChestLayerTemplate t) noexcept {
  switch (t) {
    case ChestLayerTemplate::jerkin: return "jerkin";
    case ChestLayerTemplate::cuirass: return "cuirass";
    case ChestLayerTemplate::plate: return "plate";
  }
  return "jerkin";
}

std::optional<ChestLayerTemplate> chestLayerTemplateFromName(std::string_view name) noexcept {
  // A new template has to be added to this list as well as to the switch above, or its name will
  // not parse.
  for (const auto t : {ChestLayerTemplate::jerkin, ChestLayerTemplate::cuirass, ChestLayerTemplate::plate}) {
    if (chestLayerTemplateName(t) == name) return t;
  }
  return std::nullopt;
}

std::string ChestLayerLook::wireId() const {
  return std::string(chestLayerTemplateName(layerTemplate)) + ":" + std::to_string(tier);
}

// Takes exactly "template:tier". The tier is clamped, so "plate:9" becomes tier 7, while
// "plate:3+2" is refused because this form has no enhancement.
std::optional<ChestLayerLook> ChestLayerLook::parse(std::string_view text) {
  const auto parts = split(text, ':');
  if (parts.size() != 2) return std::nullopt;
  const auto t = chestLayerTemplateFromName(parts[0]);
  const auto tier = parseDecimal(parts[1]);
  if (!t || !tier) return std::nullopt;
  return ChestLayerLook{.layerTemplate = *t, .tier = std::clamp<std::int64_t>(*tier, 0, 7)};
}

// Accepts the null that ArmorLayerSet gives for an empty slot. A look does not record its slot, so
// the caller must pass the chest one; enhancement and design are lost here.
std::optional<ChestLayerLook> ChestLayerLook::fromArmor(const ArmorLayerLook* look) {
  if (look == nullptr) return std::nullopt;
  return OutfitLayerRules::chestFor(sim::ItemKind::armor, look->subclass, look->tier);
}

// An absent entry, an item of another kind and an item without a subclass all give no look. Tier
// and enhancement pass through the same clamps as in parse, so both routes yield the same ranges.
std::optional<ArmorLayerLook> ArmorLayerRules::lookFor(ArmorLayerSlot slot,
                                                       const std::optional<ArmorLayerEntry>& entry) {
  if (!entry || entry->kind != armorLayerSlotKind(slot) || !entry->subclass) return std::nullopt;
  return ArmorLayerLook{.subclass = *entry->subclass,
                        .tier = sim::WeaponUpgrade::clampTier(entry->materialTier),
                        .enhance = sim::WeaponUpgrade::clampEnhance(entry->enhanceLevel),
                        .design = entry->design};
}

// Calls `entryForSlot` once per slot, in the order of kArmorLayerSlots, so the function must not
// be empty. Slots without a look are left out of the map, which is what makes operator[] return
// null for them.
ArmorLayerSet ArmorLayerRules::setFor(
    const std::function<std::optional<ArmorLayerEntry>(ArmorLayerSlot)>& entryForSlot) {
  std::map<ArmorLayerSlot, ArmorLayerLook> looks;
  for (const ArmorLayerSlot slot : kArmorLayerSlots) {
    if (auto look = lookFor(slot, entryForSlot(slot))) looks.emplace(slot, std::move(*look));
  }
  return ArmorLayerSet(std::move(looks));
}

std::optional<ChestLayerLook> OutfitLayerRules::chestFor(sim::ItemKind kind, std::optional<sim::ArmorSubclass> subclass,
                                                         std::int64_t tier) {
  if (kind != sim::ItemKind::armor || !subclass) return std::nullopt;
  // Jerkin is the fallback: every subclass other than armor and heavy ends up with it.
  ChestLayerTemplate t = ChestLayerTemplate::jerkin;
  if (*subclass == sim::ArmorSubclass::armor) t = ChestLayerTemplate::cuirass;
  if (*subclass == sim::ArmorSubclass::heavy) t = ChestLayerTemplate::plate;
  return ChestLayerLook{.layerTemplate = t, .tier = std::clamp<std::int64_t>(tier, 0, 7)};
}

// All or nothing: a syntax error, a missing required key or a wrong type gives nullopt, never a
// partly filled table. The frame height has to be a number but is not stored.
std::optional<ArmorLayerTable> ArmorLayerTable::fromText(const std::string& text) {
  try {
    const Json root = Json::parse(text);
    if (!root.is_object()) return std::nullopt;
    ArmorLayerTable table;
    table.frameWidth = numberAsInt(need(root, "frameWidth"));
    (void)numberAsInt(need(root, "frameHeight"));
    const Json& pieces = need(root, "pieces");
    if (!pieces.is_object()) return std::nullopt;
    for (const auto& [slotName, bySubclass] : pieces.items()) {
      if (!bySubclass.is_object()) return std::nullopt;
      const auto slot = armorLayerSlotFromName(slotName);
      for (const auto& [subclassName, piece] : bySubclass.items()) {
        // Checked before the names are looked up, so a malformed piece fails the load even under
        // an unknown slot or subclass. A well-formed one under an unknown name is merely skipped.
        ArmorLayerPiece p = pieceOf(piece, false);
        const auto subclass = sim::parseArmorSubclass(subclassName);
        if (slot && subclass) table.pieces[*slot][*subclass] = std::move(p);
      }
    }
    // The designs are optional; without them pieceFor falls back to the subclass pieces.
    if (const auto it = root.find("designs"); it != root.end()) {
      if (!it->is_object()) return std::nullopt;
      for (const auto& [slotName, byDesign] : it->items()) {
        if (!byDesign.is_object()) return std::nullopt;
        const auto slot = armorLayerSlotFromName(slotName);
        for (const auto& [design, piece] : byDesign.items()) {
          ArmorLayerPiece p = pieceOf(piece, true);
          if (slot) table.designs[*slot][design] = std::move(p);
        }
      }
    }
    return table;
  } catch (const BadTable&) {
    return std::nullopt;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

const ArmorLayerPiece* ArmorLayerTable::piece(ArmorLayerSlot slot, sim::ArmorSubclass subclass) const {
  const auto s = pieces.find(slot);
  if (s == pieces.end()) return nullptr;
  const auto p = s->second.find(subclass);
  return p == s->second.end() ? nullptr : &p->second;
}

// A design is matched by its exact text, so "05.3" does not find "5.3". When the table has no such
// design the look still shows the piece of its subclass.
const ArmorLayerPiece* ArmorLayerTable::pieceFor(ArmorLayerSlot slot, const ArmorLayerLook& look) const {
  if (look.design) {
    if (const auto s = designs.find(slot); s != designs.end()) {
      if (const auto p = s->second.find(*look.design); p != s->second.end()) return &p->second;
    }
  }
  return piece(slot, look.subclass);
}

std::optional<std::string> ArmorLayerTable::sheetAsset(ArmorLayerSlot slot, const ArmorLayerLook& look) const {
  const ArmorLayerPiece* p = pieceFor(slot, look);
  if (p == nullptr || p->layers.empty()) return std::nullopt;
  // A piece may have fewer layers than there are tiers: with 4 layers, tier 7 uses index 3. The
  // empty check above is needed because clamp must not get an upper bound of -1.
  const auto i = std::clamp<std::int64_t>(look.tier, 0, static_cast<std::int64_t>(p->layers.size()) - 1);
  return "animations/layers/items/" + p->layers[static_cast<std::size_t>(i)];
}

// Follows the same all-or-nothing rule as the armour table. Unknown template names are checked and
// skipped, whereas palettes and anchors are kept under whatever name they have.
std::optional<ChestLayerTable> ChestLayerTable::fromText(const std::string& text) {
  try {
    const Json root = Json::parse(text);
    if (!root.is_object()) return std::nullopt;
    ChestLayerTable table;
    const Json& templates = need(root, "templates");
    const Json& palettes = need(root, "palettes");
    const Json& anchors = need(root, "anchors");
    if (!templates.is_object() || !palettes.is_object() || !anchors.is_object()) return std::nullopt;
    table.frameWidth = numberAsInt(need(root, "frameWidth"));
    (void)numberAsInt(need(root, "frameHeight"));
    for (const auto& [name, t] : templates.items()) {
      if (!t.is_object() || !need(t, "sheet").is_string() || !need(t, "palette").is_string()) return std::nullopt;
      if (const auto tt = chestLayerTemplateFromName(name)) {
        table.sheets[*tt] = t["sheet"].get<std::string>();
        table.paletteNames[*tt] = t["palette"].get<std::string>();
      }
    }
    for (const auto& [name, lists] : palettes.items()) {
      if (!lists.is_array()) return std::nullopt;
      auto& out = table.palettes[name];
      for (const Json& list : lists) {
        if (!list.is_array()) return std::nullopt;
        // Each colour is packed as 0xRRGGBB, so [255, 128, 0] becomes 0xFF8000. paletteSwap builds
        // its lookup key the same way, and the two must stay in step.
        std::vector<std::uint32_t> colours;
        for (const Json& c : list) {
          if (!c.is_array() || c.size() != 3) return std::nullopt;
          // Packed as they stand: the table is ours, and an odd channel only
          // names a colour no sheet holds.
          colours.push_back(static_cast<std::uint32_t>(numberAsInt(c[0])) << 16 |
                            static_cast<std::uint32_t>(numberAsInt(c[1])) << 8 |
                            static_cast<std::uint32_t>(numberAsInt(c[2])));
        }
        out.push_back(std::move(colours));
      }
    }
    for (const auto& [outfit, pairs] : anchors.items()) {
      if (!pairs.is_array()) return std::nullopt;
      // The entry is made even for an empty list, so fits() accepts the outfit and compose draws
      // its frames unshifted.
      auto& out = table.anchors[outfit];
      for (const Json& p : pairs) {
        if (!p.is_array() || p.size() != 2) return std::nullopt;
        out.emplace_back(numberAsInt(p[0]), numberAsInt(p[1]));
      }
    }
    return table;
  } catch (const BadTable&) {
    return std::nullopt;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> ChestLayerTable::sheetAsset(ChestLayerTemplate t) const {
  const auto it = sheets.find(t);
  if (it == sheets.end()) return std::nullopt;
  return "animations/layers/chest/" + it->second;
}

// The first list holds the colours the sheet is drawn in, so tier 0 maps each colour to itself.
// Higher tiers pick their own list, or the last one when there are fewer lists than tiers.
std::optional<std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>> ChestLayerTable::paletteFor(
    const ChestLayerLook& look) const {
  const auto name = paletteNames.find(look.layerTemplate);
  if (name == paletteNames.end()) return std::nullopt;
  const auto list = palettes.find(name->second);
  if (list == palettes.end() || list->second.empty()) return std::nullopt;
  const auto i = std::clamp<std::int64_t>(look.tier, 0, static_cast<std::int64_t>(list->second.size()) - 1);
  return std::make_pair(list->second.front(), list->second[static_cast<std::size_t>(i)]);
}

Rgba ChestLayerCompositor::compose(const std::vector<std::pair<int, int>>& anchors, int frameWidth, int height,
                                   const Rgba& layer, const Rgba& base, int width, const Rgba* regionMask) {
  // Starting from a copy of the base means that each early return, and each pixel skipped below,
  // leaves the base as it was.
  Rgba out = base;
  if (frameWidth < 1 || width < 1 || height < 1) return out;
  const std::size_t expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  // Sheets of another size than they claim would be read past their end.
  if (layer.size() < expected || base.size() < expected) return out;
  // A mask whose size differs from the base is ignored, and the garment then covers the hair as
  // well.
  const bool useMask = regionMask != nullptr && regionMask->size() == base.size();
  // Columns beyond the last whole frame stay untouched: a width of 100 with frames of 16 gives 6
  // frames and leaves columns 96 to 99.
  const int frames = width / frameWidth;
  for (int f = 0; f < frames; ++f) {
    // Anchors repeat when there are fewer than frames: with 4 anchors, frame 5 uses anchor 1.
    const auto [dx, dy] = anchors.empty() ? std::pair{0, 0} : anchors[static_cast<std::size_t>(f) % anchors.size()];
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < frameWidth; ++x) {
        // Frames lie side by side, so a pixel is found from its frame's left edge plus whole sheet
        // rows. With frames of 16 in a sheet 64 wide, frame 2, x 3, y 1 is pixel 32 + 64 + 3 = 99,
        // byte 396.
        const std::size_t src = (static_cast<std::size_t>(frameWidth) * f + static_cast<std::size_t>(width) * y + x) * 4;
        if (layer[src + 3] == 0) continue;
        const int tx = x + dx;
        const int ty = y + dy;
        // Has to be tested before the index is formed: x 15 shifted by 1 would otherwise land in
        // column 0 of the next frame.
        if (tx < 0 || tx >= frameWidth || ty < 0 || ty >= height) continue;
        const std::size_t dst =
            (static_cast<std::size_t>(frameWidth) * f + static_cast<std::size_t>(width) * ty + tx) * 4;
        if (useMask) {
          const Rgba& m = *regionMask;
          // Pure red marks hair in the mask. It is read at the shifted position, because the mask
          // lies over the base and not over the layer.
          const bool hair = m[dst] == 0xFF && m[dst + 1] == 0 && m[dst + 2] == 0;
          if (m[dst + 3] != 0 && base[dst + 3] != 0 && hair) continue;
        }
        // All four bytes are copied without blending, so a half-transparent garment pixel replaces
        // the base pixel too.
        std::copy_n(layer.begin() + static_cast<std::ptrdiff_t>(src), 4, out.begin() + static_cast<std::ptrdiff_t>(dst));
      }
    }
  }
  return out;
}

// Pairs the colours by index up to the shorter list, and a colour repeated in `from` takes its
// last partner. Each pixel is looked up once, so with A to B and B to C an A pixel ends as B.
// Alpha is kept, and colours without an exact match stay.
Rgba ChestLayerCompositor::paletteSwap(const Rgba& pixels, const std::vector<std::uint32_t>& from,
                                       const std::vector<std::uint32_t>& to) {
  Rgba out = pixels;
  std::map<std::uint32_t, std::uint32_t> mapping;
  for (std::size_t i = 0; i < std::min(from.size(), to.size()); ++i) mapping[from[i]] = to[i];
  if (mapping.empty()) return out;
  for (std::size_t i = 0; i + 3 < out.size(); i += 4) {
    if (out[i + 3] == 0) continue;
    const std::uint32_t c = static_cast<std::uint32_t>(out[i]) << 16 | static_cast<std::uint32_t>(out[i + 1]) << 8 |
                            out[i + 2];
    const auto it = mapping.find(c);
    if (it == mapping.end()) continue;
    out[i] = static_cast<std::uint8_t>(it->second >> 16);
    out[i + 1] = static_cast<std::uint8_t>(it->second >> 8);
    out[i + 2] = static_cast<std::uint8_t>(it->second);
  }
  return out;
}

PixelRect ChestLayerCompositor::pixelBounds(const Rgba& pixels, int frameWidth, int frameHeight, int width,
                                            int height) {
  if (frameWidth < 1 || frameHeight < 1 || width < 1 || height < 1) return {};
  if (pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) return {};
  // The bounds start inside out so that the first visible pixel sets all four; if none is found,
  // maxX stays -1 and the empty rectangle is returned.
  int minX = frameWidth, maxX = -1, minY = frameHeight, maxY = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (pixels[(static_cast<std::size_t>(width) * y + x) * 4 + 3] == 0) continue;
      // The remainder folds all frames onto one: with frames of 16, column 35 counts as column 3.
      minX = std::min(minX, x % frameWidth);
      maxX = std::max(maxX, x % frameWidth);
      minY = std::min(minY, y % frameHeight);
      maxY = std::max(maxY, y % frameHeight);
    }
  }
  if (maxX < 0) return {};
  // Right and bottom are exclusive, so visible columns 3 to 12 give left 3 and right 13.
  return PixelRect{minX, minY, maxX + 1, maxY + 1};
}

}  // namespace quill::client
