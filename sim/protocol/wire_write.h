#pragma once
// Writes wire text straight from records, without building a JSON tree: the
// server's hot path, where every event of a tick is written once and shared by
// every player of its audience. The text is byte for byte what dumping the
// record's JSON tree gives, so readers never see which path wrote it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sim/protocol/wire_json.h"

namespace quill::sim::wire {

class WireWriter {
 public:
  explicit WireWriter(std::string& out) : _out(out) {}

  void beginObject() { _out += '{'; }
  void endObject() { _out += '}'; }
  void beginArray() { _out += '['; }
  void endArray() { _out += ']'; }
  // A key of the open object; the comma before it is the writer's business.
  void key(std::string_view k) {
    separate();
    string(k);
    _out += ':';
  }
  // A key known to need no escape (the schemas' own keys), written without
  // looking at its letters.
  void plainKey(std::string_view k);
  // A plain key written ahead with its comma, quotes and colon (",\"key\":"),
  // appended whole after a value and without its comma after a bracket.
  void quotedKey(std::string_view withComma) {
    if (needsComma()) {
      _out.append(withComma.data(), withComma.size());
    } else {
      _out.append(withComma.data() + 1, withComma.size() - 1);
    }
  }
  // Starts the next element of the open list.
  void element() { separate(); }

  // Invalid UTF-8 is replaced, as the tree writer replaces it.
  void string(std::string_view s);
  void integer(std::int64_t v);
  // Shortest text that reads back as the same double; not finite is null.
  void number(double v);
  void boolean(bool v) { _out += v ? "true" : "false"; }
  void null() { _out += "null"; }
  // A value that is already a tree (records of other areas, rare keys).
  void json(const Json& value);
  // A value already written as wire text (an event encoded once for many).
  void raw(std::string_view text) { _out += text; }

  [[nodiscard]] std::string& out() { return _out; }

 private:
  // A value or key follows an open bracket or a complete value; only the
  // second needs a comma, and the last character tells which.
  [[nodiscard]] bool needsComma() const {
    const char last = _out.empty() ? '[' : _out.back();
    return last != '{' && last != '[';
  }
  void separate() {
    if (needsComma()) _out += ',';
  }
  std::string& _out;
};

}  // namespace quill::sim::wire
