// The streaming reader of floor map texts. A 200 x 200 map holds 200,000
// gids over its layers; building a JSON tree of them first costs most of a
// parse, so the gids go straight into the layer vectors.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "imports/content_json.h"
#include "sim/core/numbers.h"
#include "sim/map/floor_map.h"

namespace quill::sim {
namespace {

using Sax = nlohmann::json_sax<Json>;

// The parser's callbacks share one state: _depth tells where a value sits (1 the map object, 2 the
// layers list, 3 a layer object, 4 its data list), and the last key read at depth 1 or 3 tells
// which field it fills. A callback that returns false stops the parse, with the reason in error.
// Containers under keys the reader does not take are passed over through _skip, so an unskipped
// depth of 3 or more lies inside layers.
class FloorMapSax final : public Sax {
 public:
  std::optional<std::int64_t> width, height;
  bool sawLayers = false;
  std::vector<FlatLayer> layers;
  std::string error;

  bool null() override { return scalar(Json()); }
  bool boolean(bool v) override { return scalar(Json(v)); }
  bool number_integer(std::int64_t v) override { return number(v, Json(v)); }
  // The parser reports whole numbers without a minus sign here, so an ordinary width or gid takes
  // this path. A value past INT64_MAX is clamped, since a plain cast would turn
  // 18446744073709551615 into -1.
  bool number_unsigned(std::uint64_t v) override {
    return number(v > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(v), Json(v));
  }
  bool number_float(double v, const std::string&) override { return number(saturatingInt(v), Json(v)); }
  bool string(std::string& v) override {
    if (_depth == 3 && _layerKey == "class") {
      _class = v;
      return true;
    }
    if (_depth == 3 && _layerKey == "name") {
      _name = v;
      return true;
    }
    return scalar(Json(v));
  }
  bool binary(Json::binary_t&) override { return fail("a floor map holds no binary values"); }

  bool start_object(std::size_t) override {
    ++_depth;
    if (_depth == 1) return true;
    if (_skip) return true;
    if (_depth == 2 && _topKey == "layers") return wrong("layers", "a list", Json::object());
    if (_depth == 3) {
      _class.reset();
      _name.reset();
      _data.reset();
      _layerKey.clear();
      return true;
    }
    if (_depth == 4 && _layerKey == "class") return wrong("class", "a text", Json::object());
    if (_depth == 4 && _layerKey == "data") return wrong("data", "a list", Json::object());
    if (_depth == 5) return wrong("data[]", "a number", Json::object());
    return skipFrom(_depth);
  }
  bool key(std::string& k) override {
    if (_skip) return true;
    if (_depth == 1) _topKey = k;
    if (_depth == 3) _layerKey = k;
    return true;
  }
  bool end_object() override {
    if (_depth == 1 && !_skip) {
      --_depth;
      return true;
    }
    // Keys may come in any order, so a missing class or data is known only when the layer closes.
    if (_depth == 3 && !_skip) {
      // The tile-map editor writes a layer's class only when one is set: its
      // name then says what the layer is.
      if (!_class) _class = std::move(_name);
      if (!_class) return wrong("class", "a text", Json());
      if (!_data) return wrong("data", "a list", Json());
      layers.push_back(FlatLayer{std::move(*_class), std::move(*_data)});
    }
    return leave();
  }
  bool start_array(std::size_t) override {
    ++_depth;
    if (_depth == 1) return fail("a floor map must be a JSON object");
    if (_skip) return true;
    if (_depth == 2 && _topKey == "layers") {
      sawLayers = true;
      return true;
    }
    if (_depth == 3) return wrong("layers[]", "an object", Json::array());
    if (_depth == 4 && _layerKey == "data") {
      // An empty list still sets _data, so a layer without gids passes the check in end_object; a
      // repeated data key starts the list over.
      _data.emplace();
      return true;
    }
    if (_depth == 4 && _layerKey == "class") return wrong("class", "a text", Json::array());
    if (_depth == 5) return wrong("data[]", "a number", Json::array());
    return skipFrom(_depth);
  }
  bool end_array() override { return leave(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error = std::string("floor map: not JSON (") + e.what() + ")";
    return false;
  }

 private:
  bool fail(std::string message) {
    if (error.empty()) error = std::move(message);
    return false;
  }
  // throwWrongType words the message by throwing. The exception is caught here, so the parse ends
  // with a false result and no exception passes through the parser.
  bool wrong(const char* key, const char* wanted, const Json& value) {
    try {
      throwWrongType(key, wanted, value);
    } catch (const ContentError& e) {
      return fail(e.what());
    }
    return false;
  }
  bool skipFrom(int depth) {
    _skip = true;
    _skipDepth = depth;
    return true;
  }
  // Skipping ends when the container that began it closes. An unknown object at depth 4 sets
  // _skipDepth to 4; a list inside it closes at 5 and changes nothing, then the object's own end
  // clears _skip before _depth falls to 3.
  bool leave() {
    if (_skip && _depth == _skipDepth) _skip = false;
    --_depth;
    return true;
  }
  // truncated is what gets stored, while value keeps the JSON type for the check: a width of 200.0
  // is refused as a float, but a gid written that way is taken.
  bool number(std::int64_t truncated, const Json& value) {
    if (_skip) return true;
    if (_depth == 1 && (_topKey == "width" || _topKey == "height")) {
      if (!value.is_number_integer()) return wrong(_topKey.c_str(), "a whole number", value);
      (_topKey == "width" ? width : height) = truncated;
      return true;
    }
    if (_depth == 4 && _layerKey == "data" && _data) {
      _data->push_back(saturatingInt32(truncated));
      return true;
    }
    return scalar(value);
  }
  // A value that is neither a gid nor one of the keys the reader takes.
  bool scalar(const Json& value) {
    if (_skip) return true;
    if (_depth == 0) return fail("a floor map must be a JSON object");
    if (_depth == 1 && (_topKey == "width" || _topKey == "height")) {
      // A null empties the field, even one set by an earlier duplicate key, and parseTiledMapJson
      // then reports it as missing.
      if (value.is_null()) {
        (_topKey == "width" ? width : height).reset();
        return true;
      }
      return wrong(_topKey.c_str(), "a whole number", value);
    }
    if (_depth == 1 && _topKey == "layers") return wrong("layers", "a list", value);
    if (_depth == 2) return wrong("layers[]", "an object", value);
    if (_depth == 3 && _layerKey == "class") return wrong("class", "a text", value);
    if (_depth == 3 && _layerKey == "data") return wrong("data", "a list", value);
    if (_depth == 4 && _layerKey == "data") return wrong("data[]", "a number", value);
    // Values under other keys are ignored; a numeric name, for one, leaves _name unset, so that
    // layer needs a class.
    return true;
  }

  int _depth = 0;
  bool _skip = false;
  int _skipDepth = 0;
  std::string _topKey;
  std::string _layerKey;
  std::optional<std::string> _class;
  std::optional<std::string> _name;
  std::optional<std::vector<std::int32_t>> _data;
};

}  // namespace

CachedFloorMap parseTiledMapJson(const std::string& text) {
  FloorMapSax sax;
  // The last argument makes the parse strict: text after the closing brace is an error.
  const bool ok = Json::sax_parse(text, &sax, nlohmann::detail::input_format_t::json, true);
  if (!ok) throw ContentError(sax.error.empty() ? std::string("floor map: not JSON") : sax.error);
  if (!sax.width) throw ContentError("missing \"width\"");
  if (!sax.height) throw ContentError("missing \"height\"");
  // A null layers value has already failed in scalar, so this is reached when the key is absent.
  if (!sax.sawLayers) throw ContentError("\"layers\" must be a list, not null");
  return buildFloorMap(*sax.width, *sax.height, std::move(sax.layers));
}

}  // namespace quill::sim
