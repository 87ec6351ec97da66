/*
 * Plays sounds through OpenAL on a fixed pool of voices, with libsndfile reading the files. A
 * short sound is decoded whole into one buffer, while a streamed one is fed piece by piece through
 * a small queue. One mutex guards the voices and device state; the Locked functions, voiceOf,
 * reclaim and refill expect it to be held already. A service pass, made by the engine's thread or
 * by the caller, moves fades on, carries out timed stops, refills streams and frees finished
 * voices. Initialise first, then set the number of voices, then play.
 */
#include "audio/openal_engine.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <dlfcn.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>

namespace quill::audio {
namespace {

constexpr int kStreamBuffers = 4;
// Four buffers of 0.2 s hold about 0.8 s of sound, so a stream survives a service pass that comes
// late by less than that. At 44100 Hz one buffer is 8820 frames.
constexpr double kStreamBufferSeconds = 0.2;
constexpr auto kServicePeriod = std::chrono::milliseconds(5);
constexpr float kMaxGain = 2.0F;

std::string alErrorText(ALenum error) {
  switch (error) {
    case AL_INVALID_NAME:
      return "invalid name";
    case AL_INVALID_ENUM:
      return "invalid enum";
    case AL_INVALID_VALUE:
      return "invalid value";
    case AL_INVALID_OPERATION:
      return "invalid operation";
    case AL_OUT_OF_MEMORY:
      return "out of memory";
    default:
      return "error " + std::to_string(error);
  }
}

// alGetError clears the error as it reads it, so the value is fetched once and used for both the
// test and the message.
void throwOnAlError(const char* what) {
  if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
    throw AudioError(std::string(what) + ": " + alErrorText(error));
  }
}

// ALSA's error handler has this shape; a handler that says nothing keeps
// its lines (one per configuration step that fails) off standard error.
void quietAlsaError(const char*, int, const char*, int, const char*, ...) {}
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);

void quietenAudioLibraries() {
  // The settings apply to the whole process, so they are made once however many engines are
  // created.
  static std::once_flag once;
  std::call_once(once, [] {
    // OpenAL Soft reads its log level when it first opens a device; a level
    // the user set stays.
    ::setenv("ALSOFT_LOGLEVEL", "0", 0);
    // The same library OpenAL Soft loads later: its handler is process-wide,
    // and the library stays loaded so the handler does too.
    if (void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL)) {
      if (auto set = reinterpret_cast<SetAlsaErrorHandler>(::dlsym(alsa, "snd_lib_error_set_handler"))) {
        set(&quietAlsaError);
      }
    }
  });
}

// libsndfile reads through one handle; closing it with the owner keeps a
// failed load from leaking it.
struct SndFile {
  SNDFILE* file = nullptr;
  SF_INFO info{};
  // A failed open leaves file null, which the loaders check before they read info.
  explicit SndFile(const std::string& path) { file = sf_open(path.c_str(), SFM_READ, &info); }
  ~SndFile() {
    if (file) sf_close(file);
  }
  SndFile(const SndFile&) = delete;
  SndFile& operator=(const SndFile&) = delete;
};

// Any count but one is taken as stereo; the loaders have refused files with more than two
// channels.
ALenum formatOf(int channels) {
  return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

class DecodedSource final : public AudioSource {
 public:
  DecodedSource(ALuint buffer, double seconds) : buffer(buffer), _seconds(seconds) {}
  ~DecodedSource() override = default;  // the engine deletes the buffer on release or shutdown
  [[nodiscard]] bool streamed() const override { return false; }
  [[nodiscard]] double seconds() const override { return _seconds; }
  ALuint buffer = 0;
  // A buffer name means something only on the device that made it. play compares this number with
  // the engine's and refuses a sound from an earlier device.
  std::uint64_t deviceGeneration = 0;

 private:
  double _seconds = 0;
};

// The read position, the buffers and the end mark belong to the sound, not to the voice that plays
// it.
class StreamedSource final : public AudioSource {
 public:
  explicit StreamedSource(std::unique_ptr<SndFile> file) : file(std::move(file)) {}
  [[nodiscard]] bool streamed() const override { return true; }
  [[nodiscard]] double seconds() const override {
    // Without a sample rate the length is given as 0 rather than dividing by zero.
    return file->info.samplerate > 0 ? static_cast<double>(file->info.frames) / file->info.samplerate : 0;
  }
  std::unique_ptr<SndFile> file;
  std::array<ALuint, kStreamBuffers> buffers{};
  bool buffersMade = false;
  bool ended = false;  // the file was read to its end and does not loop
  std::vector<short> scratch;
};

}  // namespace

struct OpenAlEngine::Impl {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
  bool canDisconnect = false;
  bool spatializeStereo = false;
  std::uint64_t deviceGeneration = 0;
  // The pointers are weak so that this list does not keep a sound alive after its users let go of
  // it.
  std::vector<std::weak_ptr<AudioSource>> decoded;  // buffers to delete at shutdown
};

struct OpenAlEngine::Voice {
  ALuint source = 0;
  // Raised whenever the voice is reclaimed, so a handle to an earlier sound in the same slot no
  // longer matches.
  std::uint32_t generation = 1;
  bool busy = false;
  bool protectedVoice = false;
  bool loop = false;
  bool paused = false;
  // Grows with each play; the lowest number marks the oldest voice when one has to be taken over.
  std::uint64_t sequence = 0;
  std::shared_ptr<AudioSource> sound;
  // A linear fade of the gain, and a stop due at a time; both wait while
  // the voice is paused.
  bool fading = false;
  double fadeFrom = 0, fadeTo = 0, fadeStart = 0, fadeSeconds = 0;
  double gain = 1;
  std::optional<double> stopAt;
  double pausedAt = 0;
};

OpenAlEngine::OpenAlEngine() : OpenAlEngine(Options{}) {}

OpenAlEngine::OpenAlEngine(Options options) : _options(options), _impl(std::make_unique<Impl>()) {
  // This must come before initialize opens a device, because the log level is read at that time.
  if (_options.quietLibraries) quietenAudioLibraries();
}

OpenAlEngine::~OpenAlEngine() {
  // The thread is joined before the lock is taken: it needs the mutex to leave its loop, so
  // joining while holding it would hang.
  stopThread();
  std::lock_guard lock(_mutex);
  teardownLocked();
}

double OpenAlEngine::now() const {
  // In loopback mode time advances only as frames are rendered: 24000 frames at 48000 Hz are 0.5
  // s, whatever the real clock says. Fades and timed stops follow it.
  if (_options.loopback) return static_cast<double>(_renderedFrames.load()) / _options.sampleRate;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - _epoch).count();
}

bool OpenAlEngine::initialized() const {
  return _initialized.load();
}

std::uint64_t OpenAlEngine::deviceGeneration() const {
  std::lock_guard lock(_mutex);
  return _impl->deviceGeneration;
}

void OpenAlEngine::initialize() {
  {
    std::lock_guard lock(_mutex);
    // A repeated call does nothing while the device runs. After a lost device has been torn down,
    // the same call opens a new one.
    if (_initialized) return;
    Impl& impl = *_impl;
    std::vector<ALCint> attributes;
    if (_options.loopback) {
      auto open =
          reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
      impl.renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
      if (!open || !impl.renderSamples) throw AudioError("no loopback device");
      impl.device = open(nullptr);
      attributes = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                    ALC_FLOAT_SOFT,           ALC_FREQUENCY,   _options.sampleRate};
    } else {
      impl.device = alcOpenDevice(nullptr);
    }
    if (!impl.device) throw AudioError("no audio device");
    // Plain stereo panning and no limiter: the mix is the directors' business.
    attributes.insert(attributes.end(), {ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, ALC_MONO_SOURCES,
                                         kVoiceLimit, ALC_STEREO_SOURCES, kVoiceLimit, 0});
    // OpenAL reads the attributes as pairs up to a closing zero, so additions belong before that
    // 0.
    impl.context = alcCreateContext(impl.device, attributes.data());
    if (!impl.context || alcMakeContextCurrent(impl.context) != ALC_TRUE) {
      // Both handles are undone and cleared, so a failed start leaves the engine as it was and a
      // later call can try again.
      if (impl.context) alcDestroyContext(impl.context);
      alcCloseDevice(impl.device);
      impl.context = nullptr;
      impl.device = nullptr;
      throw AudioError("the audio device did not start");
    }
    impl.canDisconnect = alcIsExtensionPresent(impl.device, "ALC_EXT_disconnect") == ALC_TRUE;
    impl.spatializeStereo = alIsExtensionPresent("AL_SOFT_source_spatialize") == AL_TRUE;
    // With no distance model a source's position gives direction only, and loudness comes from its
    // gain alone.
    alDistanceModel(AL_NONE);
    // Clears any error left by the setup, so that a later check does not blame its own call for
    // it.
    alGetError();
    ++impl.deviceGeneration;
    _initialized = true;
  }
  // Done after the lock is released, because startThread takes the same mutex.
  if (!_options.loopback && _options.serviceThread) startThread();
}

// The pool only grows: a count below the present size changes nothing. Handles hold a slot index,
// not a pointer, so they stay good when the pool is enlarged.
void OpenAlEngine::setMaxVoices(int count) {
  std::lock_guard lock(_mutex);
  if (!_initialized) throw AudioError("not initialised");
  count = std::clamp(count, 1, 256);
  while (static_cast<int>(_voices.size()) < count) {
    Voice voice;
    alGenSources(1, &voice.source);
    if (alGetError() != AL_NO_ERROR) {
      // Fewer voices than asked is what the device gives: keep those.
      throw AudioError("the device gave " + std::to_string(_voices.size()) + " voices");
    }
    // A source's gain is capped at 1 by default; the raised cap lets gains up to kMaxGain take
    // effect.
    alSourcef(voice.source, AL_MAX_GAIN, kMaxGain);
    // The position is relative to the listener, so the pan set in play holds wherever the listener
    // is.
    alSourcei(voice.source, AL_SOURCE_RELATIVE, AL_TRUE);
    _voices.push_back(std::move(voice));
  }
}

// The file is decoded before the lock is taken, so reading a long one does not hold up the service
// pass and starve the streams.
std::shared_ptr<AudioSource> OpenAlEngine::loadDecoded(const std::string& path) {
  SndFile file(path);
  if (!file.file) throw AudioError(sf_strerror(nullptr));
  const SF_INFO info = file.info;
  if (info.channels < 1 || info.channels > 2 || info.samplerate <= 0 || info.frames <= 0) {
    throw AudioError("unsupported layout: " + std::to_string(info.channels) + " channels");
  }
  // The limit is ten minutes, which at 44100 Hz is 26460000 frames.
  if (info.frames > static_cast<sf_count_t>(info.samplerate) * 60 * 10) throw AudioError("too long to hold in memory");
  std::vector<short> samples(static_cast<std::size_t>(info.frames) * info.channels);
  const sf_count_t read = sf_readf_short(file.file, samples.data(), info.frames);
  if (read <= 0) throw AudioError("no samples");
  // A file can yield fewer frames than its header states; the rest of the vector would play as
  // silence.
  samples.resize(static_cast<std::size_t>(read) * info.channels);

  std::lock_guard lock(_mutex);
  if (!_initialized) throw AudioError("not initialised");
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  throwOnAlError("buffer");
  alBufferData(buffer, formatOf(info.channels), samples.data(), static_cast<ALsizei>(samples.size() * sizeof(short)),
               info.samplerate);
  if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
    // The buffer is not yet owned by a source object, so a failure here has to delete it.
    alDeleteBuffers(1, &buffer);
    throw AudioError("buffer data: " + alErrorText(error));
  }
  auto source = std::make_shared<DecodedSource>(buffer, static_cast<double>(read) / info.samplerate);
  source->deviceGeneration = _impl->deviceGeneration;
  _impl->decoded.push_back(source);
  return source;
}

// Needs neither the lock nor a device: the OpenAL buffers are made by refill when the sound is
// first played.
std::shared_ptr<AudioSource> OpenAlEngine::loadStreamed(const std::string& path) {
  auto file = std::make_unique<SndFile>(path);
  if (!file->file) throw AudioError(sf_strerror(nullptr));
  if (file->info.channels < 1 || file->info.channels > 2 || file->info.samplerate <= 0) {
    throw AudioError("unsupported layout: " + std::to_string(file->info.channels) + " channels");
  }
  return std::make_shared<StreamedSource>(std::move(file));
}

// Gives null for a slot outside the pool, a free voice, or one reused since the handle was made.
// The pointer is meant for use while the lock is held, since service may free the voice
// afterwards.
OpenAlEngine::Voice* OpenAlEngine::voiceOf(VoiceHandle handle) {
  if (handle.slot < 0 || handle.slot >= static_cast<int>(_voices.size())) return nullptr;
  Voice& voice = _voices[static_cast<std::size_t>(handle.slot)];
  return voice.busy && voice.generation == handle.generation ? &voice : nullptr;
}

const OpenAlEngine::Voice* OpenAlEngine::voiceOf(VoiceHandle handle) const {
  return const_cast<OpenAlEngine*>(this)->voiceOf(handle);
}

void OpenAlEngine::reclaim(Voice& voice) {
  // Stopping comes first because it marks the whole queue as processed, and only processed buffers
  // can be unqueued.
  alSourceStop(voice.source);
  if (auto* stream = dynamic_cast<StreamedSource*>(voice.sound.get())) {
    ALint queued = 0;
    alGetSourcei(voice.source, AL_BUFFERS_QUEUED, &queued);
    while (queued-- > 0) {
      ALuint buffer = 0;
      alSourceUnqueueBuffers(voice.source, 1, &buffer);
    }
    (void)stream;
  }
  // Detaches the buffer from the source; OpenAL does not delete a buffer that a source still uses.
  alSourcei(voice.source, AL_BUFFER, 0);
  alGetError();
  voice.busy = false;
  voice.protectedVoice = false;
  voice.paused = false;
  voice.fading = false;
  voice.stopAt.reset();
  voice.sound.reset();
  // Old handles to this slot end here, even if the voice is taken again at once.
  ++voice.generation;
}

// The first call makes the buffers and fills as many as the file has sound for. Later calls refill
// only those the source has finished playing. Sounds that are not streamed are left alone.
void OpenAlEngine::refill(Voice& voice) {
  auto* stream = dynamic_cast<StreamedSource*>(voice.sound.get());
  if (!stream) return;
  const SF_INFO& info = stream->file->info;
  const auto framesPerBuffer = static_cast<sf_count_t>(info.samplerate * kStreamBufferSeconds);
  stream->scratch.resize(static_cast<std::size_t>(framesPerBuffer) * info.channels);
  const auto fill = [&](ALuint buffer) -> bool {
    sf_count_t got = 0;
    while (got < framesPerBuffer) {
      const sf_count_t n =
          sf_readf_short(stream->file->file, stream->scratch.data() + got * info.channels, framesPerBuffer - got);
      if (n > 0) {
        got += n;
        continue;
      }
      // A looping track goes on from its start without a gap.
      if (!voice.loop || sf_seek(stream->file->file, 0, SEEK_SET) < 0) break;
      // Without this an empty looping file would rewind and read nothing forever.
      if (info.frames <= 0) break;
    }
    // A short last piece is still queued; the end is marked by the next fill, which reads nothing.
    if (got == 0) {
      stream->ended = true;
      return false;
    }
    alBufferData(buffer, formatOf(info.channels), stream->scratch.data(),
                 static_cast<ALsizei>(got * info.channels * static_cast<sf_count_t>(sizeof(short))), info.samplerate);
    alSourceQueueBuffers(voice.source, 1, &buffer);
    return alGetError() == AL_NO_ERROR;
  };
  if (!stream->buffersMade) {
    alGenBuffers(kStreamBuffers, stream->buffers.data());
    if (alGetError() != AL_NO_ERROR) return;
    stream->buffersMade = true;
    for (ALuint buffer : stream->buffers) {
      if (!fill(buffer)) break;
    }
    return;
  }
  ALint processed = 0;
  alGetSourcei(voice.source, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0 && !stream->ended) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(voice.source, 1, &buffer);
    if (!fill(buffer)) break;
  }
}

// Returns an empty handle when the engine is not initialised, there is no sound or no voice can be
// had, and throws when the sound is from an older device or OpenAL reports an error.
VoiceHandle OpenAlEngine::play(const std::shared_ptr<AudioSource>& sound, bool loop, double volume, double pan) {
  std::lock_guard lock(_mutex);
  if (!_initialized || !sound || _voices.empty()) return {};
  auto* decoded = dynamic_cast<DecodedSource*>(sound.get());
  if (decoded && decoded->deviceGeneration != _impl->deviceGeneration) throw AudioError("loaded for an older device");
  // A free slot, else the oldest voice nobody protects.
  Voice* chosen = nullptr;
  for (Voice& voice : _voices) {
    if (!voice.busy) {
      chosen = &voice;
      break;
    }
  }
  if (!chosen) {
    for (Voice& voice : _voices) {
      // Protected voices are passed over, and if all of them are protected the new sound is not
      // played.
      if (voice.protectedVoice) continue;
      if (!chosen || voice.sequence < chosen->sequence) chosen = &voice;
    }
    if (!chosen) return {};
    reclaim(*chosen);
  }
  Voice& voice = *chosen;
  voice.busy = true;
  voice.loop = loop;
  voice.sound = sound;
  voice.sequence = ++_playSequence;
  voice.gain = std::clamp(volume, 0.0, static_cast<double>(kMaxGain));
  // The pan becomes a point on a unit circle around the listener: 0 is straight ahead at (0, 0,
  // -1), 1 is fully right at (1, 0, 0), and 0.5 is 45 degrees, about (0.71, 0, -0.71).
  const double angle = std::clamp(pan, -1.0, 1.0) * std::numbers::pi / 2;
  alSource3f(voice.source, AL_POSITION, static_cast<float>(std::sin(angle)), 0.0F,
             static_cast<float>(-std::cos(angle)));
  alSourcef(voice.source, AL_GAIN, static_cast<float>(voice.gain));
  alSourcef(voice.source, AL_PITCH, 1.0F);
  // OpenAL Soft does not place stereo sounds by position unless told to, so without this the pan
  // would affect mono ones only.
  if (_impl->spatializeStereo) alSourcei(voice.source, AL_SOURCE_SPATIALIZE_SOFT, AL_TRUE);
  if (decoded) {
    alSourcei(voice.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcei(voice.source, AL_BUFFER, static_cast<ALint>(decoded->buffer));
  } else {
    // Looping is left to refill, which rewinds the file; a looping source would repeat its queued
    // pieces instead.
    alSourcei(voice.source, AL_LOOPING, AL_FALSE);
    // A source must hold no plain buffer before buffers can be queued on it.
    alSourcei(voice.source, AL_BUFFER, 0);
    refill(voice);
  }
  alSourcePlay(voice.source);
  // One check covers the calls since the last one, as OpenAL keeps the error until it is read. The
  // voice is freed before throwing.
  if (const ALenum error = alGetError(); error != AL_NO_ERROR) {
    reclaim(voice);
    throw AudioError("play: " + alErrorText(error));
  }
  return VoiceHandle{.slot = static_cast<std::int32_t>(&voice - _voices.data()), .generation = voice.generation};
}

// Speed is held between 0.1 and 4. At 4 a stream's queue of 0.8 s drains in 0.2 s. The setting
// lasts for this sound only, since play puts the pitch back to 1.
void OpenAlEngine::setSpeed(VoiceHandle handle, double speed) {
  std::lock_guard lock(_mutex);
  if (Voice* voice = voiceOf(handle))
    alSourcef(voice->source, AL_PITCH, static_cast<float>(std::clamp(speed, 0.1, 4.0)));
}

void OpenAlEngine::protect(VoiceHandle handle) {
  std::lock_guard lock(_mutex);
  // The protection goes with the sound: reclaim clears it.
  if (Voice* voice = voiceOf(handle)) voice->protectedVoice = true;
}

bool OpenAlEngine::valid(VoiceHandle handle) const {
  std::lock_guard lock(_mutex);
  const Voice* voice = voiceOf(handle);
  if (!voice) return false;
  // A stream's source may stop briefly when its queue runs dry, so its state is not asked; the
  // voice stays valid until it is reclaimed.
  if (voice->paused || voice->sound->streamed()) return true;
  ALint state = AL_STOPPED;
  alGetSourcei(voice->source, AL_SOURCE_STATE, &state);
  return state != AL_STOPPED;
}

void OpenAlEngine::setVolume(VoiceHandle handle, double volume) {
  std::lock_guard lock(_mutex);
  if (Voice* voice = voiceOf(handle)) {
    // A volume set directly ends a running fade, which the next pass would otherwise write over
    // it.
    voice->fading = false;
    voice->gain = std::clamp(volume, 0.0, static_cast<double>(kMaxGain));
    alSourcef(voice->source, AL_GAIN, static_cast<float>(voice->gain));
  }
}

void OpenAlEngine::fadeVolume(VoiceHandle handle, double target, double seconds) {
  std::lock_guard lock(_mutex);
  Voice* voice = voiceOf(handle);
  if (!voice) return;
  target = std::clamp(target, 0.0, static_cast<double>(kMaxGain));
  // Covers zero, negative and not-a-number lengths, and keeps serviceLocked from dividing by zero.
  if (!(seconds > 0)) {
    voice->fading = false;
    voice->gain = target;
    alSourcef(voice->source, AL_GAIN, static_cast<float>(target));
    return;
  }
  voice->fading = true;
  voice->fadeFrom = voice->gain;
  voice->fadeTo = target;
  // On a paused voice the fade starts at the pause time, since resuming adds the whole pause.
  // Paused at 10 and resumed at 15, a fade asked for at 12 gets start 10 and then 15, so it begins
  // on resuming.
  voice->fadeStart = voice->paused ? voice->pausedAt : now();
  voice->fadeSeconds = seconds;
}

// The stop is made by the first service pass at or after that time; a negative delay counts as
// zero.
void OpenAlEngine::stopAfter(VoiceHandle handle, double seconds) {
  std::lock_guard lock(_mutex);
  if (Voice* voice = voiceOf(handle))
    voice->stopAt = (voice->paused ? voice->pausedAt : now()) + std::max(0.0, seconds);
}

void OpenAlEngine::stop(VoiceHandle handle) {
  std::lock_guard lock(_mutex);
  if (Voice* voice = voiceOf(handle)) reclaim(*voice);
}

void OpenAlEngine::setPaused(VoiceHandle handle, bool paused) {
  std::lock_guard lock(_mutex);
  Voice* voice = voiceOf(handle);
  if (!voice || voice->paused == paused) return;
  const double t = now();
  if (paused) {
    voice->paused = true;
    voice->pausedAt = t;
    alSourcePause(voice->source);
    return;
  }
  // The fade and the stop clock wait with the voice.
  const double pausedFor = t - voice->pausedAt;
  // A fade begun at 10 and paused from 12 to 17 gets start 15, so at 17 it is two seconds along,
  // as it was when paused.
  if (voice->fading) voice->fadeStart += pausedFor;
  if (voice->stopAt) *voice->stopAt += pausedFor;
  voice->paused = false;
  alSourcePlay(voice->source);
}

void OpenAlEngine::release(const std::shared_ptr<AudioSource>& sound) {
  std::lock_guard lock(_mutex);
  if (!sound) return;
  // Voices still playing the sound are reclaimed first, because buffers in use cannot be deleted.
  for (Voice& voice : _voices) {
    if (voice.busy && voice.sound == sound) reclaim(voice);
  }
  if (auto* stream = dynamic_cast<StreamedSource*>(sound.get()); stream && stream->buffersMade && _initialized) {
    alDeleteBuffers(kStreamBuffers, stream->buffers.data());
    stream->buffersMade = false;
    alGetError();
  }
}

void OpenAlEngine::serviceLocked() {
  if (!_initialized) return;
  if (_impl->canDisconnect) {
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(_impl->device, ALC_CONNECTED, 1, &connected);
    // A lost device is an engine that is not initialised: the next need
    // starts it again, with fresh buffers.
    if (connected == ALC_FALSE) {
      teardownLocked();
      // Teardown has emptied the pool and closed the device, so the pass has nothing left to work
      // on.
      return;
    }
  }
  const double t = now();
  for (Voice& voice : _voices) {
    if (!voice.busy || voice.paused) continue;
    if (voice.fading) {
      // Progress comes from the clock rather than from steps, so late or uneven passes do not
      // change the fade's length.
      const double progress = std::clamp((t - voice.fadeStart) / voice.fadeSeconds, 0.0, 1.0);
      voice.gain = voice.fadeFrom + (voice.fadeTo - voice.fadeFrom) * progress;
      alSourcef(voice.source, AL_GAIN, static_cast<float>(voice.gain));
      if (progress >= 1) voice.fading = false;
    }
    if (voice.stopAt && t >= *voice.stopAt) {
      reclaim(voice);
      continue;
    }
    auto* stream = dynamic_cast<StreamedSource*>(voice.sound.get());
    if (stream) refill(voice);
    ALint state = AL_STOPPED;
    alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
    // Initial, playing and paused sources need nothing more; what follows deals with stopped ones.
    if (state != AL_STOPPED) continue;
    if (stream && !stream->ended) {
      // Starved between two passes: the queue was refilled, play on.
      alSourcePlay(voice.source);
      continue;
    }
    // Reached by a decoded sound that has finished and by a stream that has played its last
    // buffer.
    reclaim(voice);
  }
  // Errors from this pass are dropped, so the next load or play does not report them as its own.
  alGetError();
}

void OpenAlEngine::service() {
  std::lock_guard lock(_mutex);
  serviceLocked();
}

// The output is interleaved stereo and needs room for frames * 2 floats. With no loopback device
// it is filled with silence, yet the clock still advances.
void OpenAlEngine::renderLoopback(float* out, int frames) {
  std::lock_guard lock(_mutex);
  if (!_initialized || !_impl->renderSamples) {
    std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * 2, 0.0F);
  } else {
    _impl->renderSamples(_impl->device, out, frames);
  }
  _renderedFrames += frames;
}

int OpenAlEngine::playingVoices() const {
  std::lock_guard lock(_mutex);
  // Paused voices count, and so do finished ones that no service pass has reclaimed yet.
  return static_cast<int>(std::count_if(_voices.begin(), _voices.end(), [](const Voice& v) { return v.busy; }));
}

// Takes things down from the inside out: voices and sources, then buffers, then the context and
// the device. A second call returns at once because the device is null.
void OpenAlEngine::teardownLocked() {
  if (!_impl->device) return;
  for (Voice& voice : _voices) {
    if (voice.busy) reclaim(voice);
    alDeleteSources(1, &voice.source);
  }
  _voices.clear();
  for (const auto& weak : _impl->decoded) {
    if (auto source = weak.lock()) {
      // The plain cast holds because only loadDecoded adds to this list.
      auto* decoded = static_cast<DecodedSource*>(source.get());
      alDeleteBuffers(1, &decoded->buffer);
      decoded->buffer = 0;
    }
  }
  _impl->decoded.clear();
  alGetError();
  // A context has to stop being current before it is destroyed.
  alcMakeContextCurrent(nullptr);
  if (_impl->context) alcDestroyContext(_impl->context);
  alcCloseDevice(_impl->device);
  _impl->context = nullptr;
  _impl->device = nullptr;
  _initialized = false;
}

void OpenAlEngine::shutdown() {
  stopThread();
  std::lock_guard lock(_mutex);
  teardownLocked();
}

void OpenAlEngine::startThread() {
  // After a lost device the old thread keeps running, so a new initialize goes on with it instead
  // of starting a second.
  if (_thread.joinable()) return;
  {
    std::lock_guard lock(_mutex);
    _stopThread = false;
  }
  _thread = std::thread([this] {
    std::unique_lock lock(_mutex);
    while (!_stopThread) {
      serviceLocked();
      // The mutex is released while waiting, which is when other calls get in, and a stop request
      // ends the wait early.
      _wake.wait_for(lock, kServicePeriod, [this] { return _stopThread; });
    }
  });
}

void OpenAlEngine::stopThread() {
  {
    std::lock_guard lock(_mutex);
    // The flag is set under the mutex so that the thread cannot miss it between testing it and
    // going to sleep. The caller must not hold the lock.
    _stopThread = true;
  }
  _wake.notify_all();
  if (_thread.joinable()) _thread.join();
}

}  // namespace quill::audio
