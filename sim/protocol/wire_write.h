#pragma once
// Writes wire text straight from records, without building a JSON tree: the
// server's hot path, where every event of a tick is written once and shared by
// every player of its audience. The text is byte for byte what dumping the
// record's JSON tree gives, so readers never see which path wrote it.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "sim/protocol/wire_json.h"

namespace quill::sim::wire {

// The writer keeps spare room of its own at the end of the text it appends
// to: the string is grown ahead in large steps and every piece is copied to a
// cursor, so a field costs a few stores instead of a string append with its
// own length and capacity checks. The text holds exactly the bytes written
// once the writer is gone (or after finish()); until then the string is
// longer than the text and is not to be read.
class WireWriter {
 public:
  explicit WireWriter(std::string& out) : _out(out) { open(kFirstRoom); }
  ~WireWriter() { finish(); }
  WireWriter(const WireWriter&) = delete;
  WireWriter& operator=(const WireWriter&) = delete;

  void beginObject() { put('{'); }
  void endObject() { put('}'); }
  void beginArray() { put('['); }
  void endArray() { put(']'); }
  // A key of the open object; the comma before it is the writer's business.
  void key(std::string_view k) {
    separate();
    string(k);
    put(':');
  }
  // A key known to need no escape (the schemas' own keys), written without
  // looking at its letters.
  void plainKey(std::string_view k) {
    room(k.size() + 4);
    if (needsComma()) *_at++ = ',';
    *_at++ = '"';
    copy(k);
    *_at++ = '"';
    *_at++ = ':';
  }
  // A plain key written ahead with its comma, quotes and colon (",\"key\":"),
  // copied whole after a value and without its comma after a bracket.
  [[gnu::always_inline]] void quotedKey(std::string_view withComma) {
    room(withComma.size());
    if (needsComma()) {
      copy(withComma);
    } else {
      copy(withComma.substr(1));
    }
  }
  // Starts the next element of the open list.
  void element() { separate(); }

  // Invalid UTF-8 is replaced, as the tree writer replaces it.
  void string(std::string_view s);
  void integer(std::int64_t v);
  // Shortest text that reads back as the same double; not finite is null.
  void number(double v);
  void boolean(bool v) { raw(v ? std::string_view("true") : std::string_view("false")); }
  void null() { raw("null"); }
  // A value that is already a tree (records of other areas, rare keys).
  void json(const Json& value);
  // A value already written as wire text (an event encoded once for many).
  void raw(std::string_view text) {
    room(text.size());
    copy(text);
  }

  // Trims the string to the text written; the writer may go on writing.
  void finish() {
    const std::size_t used = static_cast<std::size_t>(_at - _start);
    _out.resize(used);
    _start = _out.data();
    _at = _start + used;
    _end = _at;
  }

 private:
  // Enough for a record's usual keys and values between two growths.
  static constexpr std::size_t kFirstRoom = 256;

  [[nodiscard, gnu::always_inline]] bool needsComma() const {
    // A value or key follows an open bracket or a complete value; only the
    // second needs a comma, and the last character tells which.
    if (_at == _start) return false;
    const char last = _at[-1];
    return last != '{' && last != '[';
  }
  void separate() {
    if (needsComma()) put(',');
  }
  void put(char c) {
    room(1);
    *_at++ = c;
  }
  // Room is asked before bytes are copied, so copy() itself checks nothing.
  // Most pieces are a few bytes long: those are moved by two loads that may
  // overlap, inline, instead of a call to memcpy.
  [[gnu::always_inline]] void copy(std::string_view s) {
    const std::size_t n = s.size();
    const char* from = s.data();
    if (n >= 8 && n <= 16) {
      std::uint64_t a, b;
      std::memcpy(&a, from, 8);
      std::memcpy(&b, from + n - 8, 8);
      std::memcpy(_at, &a, 8);
      std::memcpy(_at + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
      std::uint32_t a, b;
      std::memcpy(&a, from, 4);
      std::memcpy(&b, from + n - 4, 4);
      std::memcpy(_at, &a, 4);
      std::memcpy(_at + n - 4, &b, 4);
    } else if (n < 4) {
      for (std::size_t i = 0; i < n; ++i) _at[i] = from[i];
    } else {
      std::memcpy(_at, from, n);
    }
    _at += n;
  }
  [[gnu::always_inline]] void room(std::size_t n) {
    if (static_cast<std::size_t>(_end - _at) < n) grow(n);
  }
  // Makes room for n more bytes at least, doubling the string's length.
  void grow(std::size_t n);
  void open(std::size_t room);

  std::string& _out;
  char* _start = nullptr;  // the string's first byte, moved by each growth
  char* _at = nullptr;
  char* _end = nullptr;
};

}  // namespace quill::sim::wire
