#pragma once
// The load pattern every catalog importer follows. A load runs its body once
// per success: a second call after a success returns at once, and a call made
// while a load is under way shares that load instead of reading the files a
// second time. When the body ends without success the load is forgotten, so
// the next call tries again.
//
// Reads of the packaged assets are synchronous in the simulation, so a call
// can only arrive during a load by re-entering it (from inside a read); such a
// call returns at once and leaves the outcome to the load under way.
//
// Lenient loads swallow every error and keep its text in lastError(); strict
// loads rethrow it unchanged. Either way the error text names the file and the
// record at fault, because the readers build it so.
#include <cstddef>
#include <exception>
#include <string>

namespace quill::sim {

enum class LoadFlavour { lenient, strict };

class MemoisedLoad {
 public:
  explicit MemoisedLoad(LoadFlavour flavour) noexcept : _flavour(flavour) {}

  // `body` returns true on success; false ends the load unloaded without an error.
  template <class Body>
  void run(Body&& body) {
    if (_loaded || _pending) return;
    _pending = true;
    ++_attempts;
    bool ok = false;
    try {
      ok = body();
    } catch (const std::exception& e) {
      _pending = false;
      _lastError = e.what();
      if (_flavour == LoadFlavour::strict) throw;
      return;
    } catch (...) {
      _pending = false;
      _lastError = "unknown error";
      if (_flavour == LoadFlavour::strict) throw;
      return;
    }
    _pending = false;
    _loaded = ok;
    if (ok) _lastError.clear();
  }

  [[nodiscard]] bool loaded() const noexcept { return _loaded; }
  [[nodiscard]] bool pending() const noexcept { return _pending; }
  [[nodiscard]] LoadFlavour flavour() const noexcept { return _flavour; }
  // The error of the last failed attempt; empty after a success.
  [[nodiscard]] const std::string& lastError() const noexcept { return _lastError; }
  // Bodies started, successes and failures alike.
  [[nodiscard]] std::size_t attempts() const noexcept { return _attempts; }

  // Catalogs filled directly from a text (not from the bundle) are not
  // "loaded from the assets": the next load reads the assets again.
  void clearLoaded() noexcept { _loaded = false; }
  // Back to the state of a fresh process; for tests and for swapping packs.
  void reset() noexcept {
    _loaded = false;
    _pending = false;
    _attempts = 0;
    _lastError.clear();
  }

 private:
  LoadFlavour _flavour;
  bool _loaded = false;
  bool _pending = false;
  std::size_t _attempts = 0;
  std::string _lastError;
};

}  // namespace quill::sim
