// Two start attempts of a real-device engine, in a process of their own:
// OpenAL Soft and ALSA read their settings once per process. The first
// argument "quiet" asks the engine to keep the libraries quiet. Exits 0
// when both attempts failed, 3 when the device opened.
#include <cstring>

#include "audio/openal_engine.h"

int main(int argc, char** argv) {
  using quill::audio::OpenAlEngine;
  const bool quiet = argc > 1 && std::strcmp(argv[1], "quiet") == 0;
  OpenAlEngine engine{OpenAlEngine::Options{.quietLibraries = quiet}};
  int failures = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      engine.initialize();
    } catch (const quill::audio::AudioError&) {
      ++failures;
    }
  }
  return failures == 2 ? 0 : 3;
}
