/*
 * Connects the music, ambience and effect directors to Qt, the settings and one shared engine.
 * GameMusic::boot runs first: it builds the engine and its backends, installs the application-wide
 * event filters, then loads the catalog and tells the directors. From then on two timers pull the
 * hero's state from the attached world, one for effects and one for music and ambience, while
 * simulation events and interface sounds are pushed in as they happen. The state lives in two
 * function-local statics, sfx() and musicState(), and the volume callbacks read it afresh at each
 * call. A world must be attached with attachWorld before either timer has anything to sample.
 */
#include "audio/game_audio.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <mutex>

#include "audio/audio_catalog.h"
#include "audio/openal_engine.h"
#include "audio/report_gate.h"
#include "client/core/diagnostics.h"
#include "client/core/game_sfx.h"
#include "client/settings/game_ui_settings.h"
#include "components/game/map/minimap_cache.h"
#include "imports/creature_balance.h"

namespace quill::audio {
namespace {

// Milliseconds on the steady clock, despite the name: it never jumps when the system time is
// changed, so only differences between two readings mean anything.
double wallMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The diagnostic print of the sound side: each line once, or, with
// diagnostics on, once in a while, so a device that never starts or a file
// that keeps failing does not flood the console.
void reportThrottled(const std::string& line) {
  // The gate remembers lines across calls, so the lock covers its check; the printing happens
  // after the lock is let go.
  static std::mutex mutex;
  static ReportGate gate;
  {
    std::lock_guard lock(mutex);
    if (!gate.admit(line, wallMs(), client::diagnosticsEnabled())) return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

// Work given to background runs on a pool thread, while post and after bring it back to the
// application object's thread. Without an application, post and after drop the work silently. The
// delay is cut to whole milliseconds: 0.25 s becomes 250.
AudioTasks qtTasks() {
  AudioTasks tasks;
  tasks.background = [](std::function<void()> work) {
    QThreadPool::globalInstance()->start([work = std::move(work)] { work(); });
  };
  tasks.post = [](std::function<void()> work) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    }
  };
  tasks.after = [](double seconds, std::function<void()> work) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QTimer::singleShot(static_cast<int>(seconds * 1000), app, std::move(work));
    }
  };
  tasks.report = reportThrottled;
  return tasks;
}

// Makes a scheduler whose every call returns its own cancel function. Cancelling does not stop the
// Qt timer; it clears a flag shared with the pending shot, which then fires and does nothing. That
// makes cancelling twice, or after the work has run, harmless.
std::function<std::function<void()>(double, std::function<void()>)> qtTimers() {
  return [](double ms, std::function<void()> work) -> std::function<void()> {
    auto live = std::make_shared<bool>(true);
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QTimer::singleShot(static_cast<int>(ms), app, [live, work = std::move(work)] {
        if (*live) work();
      });
    }
    return [live] { *live = false; };
  };
}

// One generator, seeded once, serves all three directors, so they draw from a single sequence.
std::shared_ptr<AudioRandom> sharedRandom() {
  static auto random = std::make_shared<AudioRandom>(std::random_device{}());
  return random;
}

// --- the effects' side -------------------------------------------------------

struct SfxState {
  // Full volume until setVolumeSource replaces it; never empty, as the director calls it without a
  // check.
  std::function<double()> volume = [] { return 1.0; };
  bool booted = false;
  std::shared_ptr<EngineSfxBackend> engineBackend;
  // Not owned: whoever attached the world must detach it with a null pointer before destroying it,
  // as the timer and the mapper still reach it.
  const GameAudioWorld* world = nullptr;
  std::unique_ptr<SfxEventMapper> mapper;
  SfxLocalStatus status;
  std::unique_ptr<QTimer> sampler;
};

SfxState& sfx() {
  static SfxState state;
  return state;
}

void refreshListener() {
  SfxState& s = sfx();
  if (s.world) GameSfx::director().setListener(s.world->listener());
}

// --- the music's side --------------------------------------------------------

struct MusicState {
  bool booted = false;
  // Not owned; null until boot, which the volume callbacks take as full volume, not as muted.
  client::GameUiSettings* settings = nullptr;
  std::shared_ptr<AudioEngine> engine;
  std::unique_ptr<QTimer> sampler;
  SfxRisingEdge<std::int64_t> bossIntro;
  std::vector<client::Subscription> subscriptions;
};

MusicState& musicState() {
  static MusicState state;
  return state;
}

// Looks the grounds up at each call, so a director created before they are loaded still sees them
// later.
std::vector<HuntingGroundSpot> groundsOn(std::int64_t floorId) {
  std::vector<HuntingGroundSpot> out;
  for (const client::HuntingGround& g : client::HuntingGroundCatalog::instance().onFloor(floorId)) {
    out.push_back({g.name, g.x, g.y});
  }
  return out;
}

DirectorEnvironment environment() {
  return DirectorEnvironment{
      .nowMs = wallMs, .after = qtTimers(), .random = sharedRandom(), .groundsOnFloor = groundsOn};
}

// Clamps first, so a stored 150 gives 1.0, -5 gives 0.0 and 35 gives 0.35.
double percentOf(int percent) {
  return std::clamp(percent, 0, 100) / 100.0;
}

// A periodic step on the interface thread; none without an application.
std::unique_ptr<QTimer> startSampler(double ms, void (*step)()) {
  if (!QCoreApplication::instance()) return nullptr;
  // The timer has no Qt parent: the returned pointer is its only owner, and resetting it is how
  // callers stop the sampling.
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(static_cast<int>(ms));
  QObject::connect(timer.get(), &QTimer::timeout, step);
  timer->start();
  return timer;
}

// Installed on the application, so it sees the events of every object, and one press may pass
// through more than once as it travels between objects. It only watches: the base class's answer
// lets each event go on.
class PointerListener final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin) GameMusic::onPointerDown();
    // A modal popup (a dialog, a menu) sounds as it opens and closes; full
    // pages do not.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
      auto* widget = qobject_cast<QWidget*>(watched);
      const bool popup = widget != nullptr && widget->isWindow() &&
                         (qobject_cast<QDialog*>(widget) != nullptr || qobject_cast<QMenu*>(widget) != nullptr);
      // Spontaneous show and hide events come from the window system, such as minimising and
      // restoring, and must not sound like a popup opening or closing.
      if (popup && !event->spontaneous())
        GameSfx::ui(event->type() == QEvent::Show ? "ui/open_panel" : "ui/close_panel");
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

// The first sample after a reset only sets the base, so entering a world at level 30 is silent. A
// jump from 5 to 7 gives one cue, not two. A drop from 7 to 6 gives none but lowers the base, so
// reaching 7 again sounds again.
std::vector<SfxCue> SfxLocalStatus::sample(std::int64_t level) {
  const std::optional<std::int64_t> previous = std::exchange(_level, level);
  if (!previous || *previous >= level) return {};
  return {SfxCue{.key = "player/level_up"}};
}

SfxDirector& GameSfx::director() {
  // The volume goes through sfx() at each call instead of being copied, so a source set after the
  // director exists still takes effect.
  static SfxDirector director([] { return sfx().volume(); }, wallMs, sharedRandom());
  return director;
}

void GameSfx::setVolumeSource(std::function<double()> volume) {
  // An empty function is swapped for constant full volume, because calling an empty std::function
  // throws.
  sfx().volume = volume ? std::move(volume) : [] { return 1.0; };
}

void GameSfx::boot(std::shared_ptr<AudioEngine> engine, const AudioTasks& tasks, const std::string& assetRoot) {
  SfxState& s = sfx();
  if (s.booted) return;
  // Set before the attempt, so a failed start is not tried again and booted() is true even then.
  s.booted = true;
  try {
    s.engineBackend = std::make_shared<EngineSfxBackend>(std::move(engine), tasks, assetRoot,
                                                         [](const AudioEntry& e) { director().markUnavailable(e); });
    director().useBackend(s.engineBackend);
  } catch (const std::exception& e) {
    reportThrottled(std::string("Sfx: disabled (") + e.what() + ")");
  }
}

bool GameSfx::booted() {
  return sfx().booted;
}

const GameAudioWorld* GameSfx::world() {
  return sfx().world;
}

void GameSfx::catalogLoaded(std::function<void()> done) {
  director().catalogLoaded(std::move(done));
}

void GameSfx::setPaused(bool paused) {
  director().setPaused(paused);
}

// Does nothing until boot has made the backend, so presses that come earlier are harmless.
void GameSfx::unlock() {
  if (sfx().engineBackend) sfx().engineBackend->warmUp();
}

// The mapper is rebuilt for the new world and the level forgotten, so nothing seen in the old
// world causes a cue in the new one. Attaching does not start the sampling; enterWorld does.
void GameSfx::attachWorld(const GameAudioWorld* world) {
  SfxState& s = sfx();
  s.world = world;
  s.mapper = world ? std::make_unique<SfxEventMapper>(*world) : nullptr;
  s.status.reset();
  if (!world) s.sampler.reset();
}

void GameSfx::enterWorld() {
  SfxState& s = sfx();
  s.sampler.reset();
  s.status.reset();
  if (s.mapper) s.mapper->reset();
  s.sampler = startSampler(kSampleMs, &GameSfx::sampleLocalPlayer);
}

// The world stays attached and the mapper is kept, only emptied, so enterWorld can follow without
// a new attachWorld.
void GameSfx::leaveWorld() {
  SfxState& s = sfx();
  s.sampler.reset();
  director().leaveWorld();
  if (s.mapper) s.mapper->reset();
  s.status.reset();
}

void GameSfx::onSimEvents(const std::vector<sim::SimEvent>& events) {
  SfxState& s = sfx();
  if (!s.mapper || events.empty()) return;
  // Moves the listener once for the whole batch, before its first cue, instead of leaving it where
  // the last 200 ms sample put it.
  refreshListener();
  try {
    for (const sim::SimEvent& event : events) {
      for (const SfxCue& cue : s.mapper->cuesFor(event)) director().play(cue);
    }
  } catch (const std::exception& e) {
    // The catch is outside the loop: an event that throws also drops the rest of its batch, though
    // cues already played stand.
    reportThrottled(std::string("Sfx: event mapping failed: ") + e.what());
  }
}

void GameSfx::sampleLocalPlayer() {
  SfxState& s = sfx();
  if (!s.world || s.world->booting()) return;
  refreshListener();
  try {
    const HeroAudioState hero = s.world->hero();
    if (!hero.present) return;
    director().playAll(s.status.sample(hero.level));
    // Strictly under a quarter: 24 of 100 starts the heartbeat, 25 of 100 does not. Requiring at
    // least 1 maxHp also keeps the division from a zero. Above the share, or once dead, the loop
    // is set to none.
    const bool low = !hero.dead && hero.maxHp >= 1 && hero.hp >= 1 &&
                     static_cast<double>(hero.hp) / static_cast<double>(hero.maxHp) < kLowHealthShare;
    director().setLoop("low_health", low ? std::optional<std::string>("player/low_health") : std::nullopt,
                       kLowHealthGain);
  } catch (...) {
  }
}

void GameSfx::ui(std::string_view key) {
  director().playUi(key);
}

void GameSfx::localStep(std::int64_t floorId, std::int64_t x, std::int64_t y) {
  const GameAudioWorld* world = sfx().world;
  // Without a world or tiles at the spot both ids are 0, and the step is still asked for.
  const auto gids = world ? world->tileGidsAt(floorId, x, y) : std::nullopt;
  director().play(SfxEventMapper::localStepCue(floorId, gids ? gids->first : 0, gids ? gids->second : 0));
}

void GameSfx::localAttack(sim::WeaponFamily family) {
  // A family without a sound of its own stays silent. The hero's own swings and wand shots carry
  // no position, unlike remoteShot, which passes floor and coordinates.
  if (const auto key = SfxSounds::attackFor(family)) director().playUi(*key);
}

void GameSfx::localWandShot(std::string_view element) {
  if (const auto key = SfxSounds::wandShot(element)) director().playUi(*key);
}

void GameSfx::remoteShot(std::string_view kind, std::int64_t floorId, double x, double y) {
  if (const auto key = SfxSounds::shotFor(kind)) director().play(SfxCue{.key = *key, .at = SfxPos{floorId, x, y}});
}

// --- music --------------------------------------------------------------------

MusicDirector& GameMusic::music() {
  static MusicDirector director(
      [] {
        const MusicState& m = musicState();
        // Two cases share this line: no settings yet gives 1.0, muted settings give 0.0.
        if (!m.settings || m.settings->audioMuted()) return m.settings ? 0.0 : 1.0;
        return percentOf(m.settings->musicVolumePercent());
      },
      environment());
  return director;
}

AmbienceDirector& GameMusic::ambience() {
  static AmbienceDirector director(
      [] {
        const MusicState& m = musicState();
        if (!m.settings || m.settings->audioMuted()) return m.settings ? 0.0 : 1.0;
        // Ambience follows the effects' volume setting, not the music's.
        return percentOf(m.settings->sfxVolumePercent());
      },
      environment());
  return director;
}

// Null until boot has created the engine.
std::shared_ptr<AudioEngine> GameMusic::engine() {
  return musicState().engine;
}

void GameMusic::boot(client::GameUiSettings& settings, const std::string& dataFolder) {
  MusicState& m = musicState();
  if (m.booted) return;
  m.booted = true;
  // Kept as a pointer and read by every volume callback, so the settings must outlive the sound
  // side.
  m.settings = &settings;
  try {
    const AudioTasks tasks = qtTasks();
    const std::string assetRoot = dataFolder + "/assets";
    // Music, ambience and effects each get their own backend over this one engine, so they share
    // its voices.
    m.engine = std::make_shared<OpenAlEngine>(OpenAlEngine::Options{.quietLibraries = !client::diagnosticsEnabled()});
    music().useBackend(std::make_shared<EngineMusicBackend>(m.engine, tasks, assetRoot));
    ambience().useBackend(std::make_shared<EngineMusicBackend>(m.engine, tasks, assetRoot));
    GameSfx::setVolumeSource([] {
      const MusicState& s = musicState();
      if (!s.settings || s.settings->audioMuted()) return s.settings ? 0.0 : 1.0;
      return percentOf(s.settings->sfxVolumePercent());
    });
    GameSfx::boot(m.engine, tasks, assetRoot);
    // This is the client's own GameSfx, a different class from the one here; its keys are passed
    // on to ui().
    client::GameSfx::setPlayer([](std::string_view key) { GameSfx::ui(key); });
    client::GameSfx::setRequestCount([] { return GameSfx::director().playRequests(); });
    // Kept in the static state so that it stays alive; one settings change makes all three
    // directors read their volume again.
    m.subscriptions.emplace_back(settings.notifier(), [] {
      music().volumeChanged();
      ambience().volumeChanged();
      GameSfx::director().volumeChanged();
    });
    // Every press anywhere lets the effects warm up, as the first sound may
    // otherwise come before the engine has loaded anything.
    static PointerListener pointer;
    // The filter is a static object because the application keeps using it long after boot
    // returns.
    if (QCoreApplication* core = QCoreApplication::instance()) core->installEventFilter(&pointer);
    static ProgramVisibility visibility(&GameMusic::setProgramHidden);
    QFile file(QString::fromStdString(assetRoot + "/import/audio.json"));
    // By now the backends, filters and volume hooks are in place. A missing or broken catalog
    // skips the catalogLoaded calls below but leaves those hooks installed.
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read assets/import/audio.json");
    AudioCatalog::loadFromJsonString(file.readAll().toStdString());
    (void)client::MinimapCache::instance().loadHuntingGrounds(dataFolder);
    // Told only after both the catalog and the hunting grounds have been read, since the directors
    // choose from them.
    music().catalogLoaded();
    ambience().catalogLoaded();
    GameSfx::catalogLoaded();
  } catch (const std::exception& e) {
    reportThrottled(std::string("Music: disabled (") + e.what() + ")");
  }
}

void GameMusic::enterWorld() {
  MusicState& m = musicState();
  music().enterWorld();
  ambience().enterWorld();
  GameSfx::enterWorld();
  // Forgets the last boss, so one met in an earlier visit does not count as already announced.
  m.bossIntro.clear();
  m.sampler.reset();
  m.sampler = startSampler(kSampleMs, &GameMusic::sampleLocalPlayer);
}

void GameMusic::leaveWorld() {
  MusicState& m = musicState();
  m.sampler.reset();
  // Cleared before the menu is shown, so a world event's track is not carried over to it.
  music().setEventTrack(std::nullopt);
  music().showMenu();
  ambience().leaveWorld();
  GameSfx::leaveWorld();
  m.bossIntro.clear();
}

void GameMusic::onPointerDown() {
  (void)music();
  (void)ambience();
  // Asking for the two directors above creates them if this is their first use; only this call
  // warms anything up.
  GameSfx::unlock();
}

void GameMusic::setProgramHidden(bool hidden) {
  music().setPaused(hidden);
  ambience().setPaused(hidden);
  GameSfx::setPaused(hidden);
}

// A desktop system says an application is hidden only on some platforms; a
// minimised window is the desktop's way of putting the program away, so the
// windows are looked at too.
struct ProgramVisibility::Watch final : QObject {
  explicit Watch(std::function<void(bool)> changed) : changed(std::move(changed)) {
    // Without a graphical application there is nothing to watch, and hidden stays false.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      app->installEventFilter(this);
      QObject::connect(app, &QGuiApplication::applicationStateChanged, this, [this] { recompute(); });
    }
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::WindowStateChange || type == QEvent::Show || type == QEvent::Hide) {
      auto* widget = qobject_cast<QWidget*>(watched);
      // Read once the event is done with: a window's flags change around it.
      if (widget != nullptr && widget->isWindow()) QTimer::singleShot(0, this, [this] { recompute(); });
    }
    return QObject::eventFilter(watched, event);
  }

  // One window minimised and another visible gives false; one minimised and the rest closed gives
  // true; no windows at all gives false. Minimised is tested before visible because Qt also
  // reports a minimised window as visible.
  [[nodiscard]] static bool outOfSight() {
    const Qt::ApplicationState state = QGuiApplication::applicationState();
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) return true;
    // Before any window is up, or once all are closed, nothing is put away.
    bool minimised = false;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->isMinimized()) {
        minimised = true;
      } else if (window->isVisible()) {
        return false;
      }
    }
    return minimised;
  }

  void recompute() {
    const bool now = outOfSight();
    if (now == hidden) return;
    // Stored before the callback runs, so a callback that asks hidden() gets the new answer.
    hidden = now;
    if (changed) changed(now);
  }

  std::function<void(bool)> changed;
  // Starts as in view without looking, so the first report can only be that the program went out
  // of sight.
  bool hidden = false;
};

ProgramVisibility::ProgramVisibility(std::function<void(bool hidden)> changed)
    : _watch(std::make_unique<Watch>(std::move(changed))) {}

// Defined here, where Watch is complete, because the unique_ptr must be able to delete it.
ProgramVisibility::~ProgramVisibility() = default;

bool ProgramVisibility::hidden() const {
  return _watch->hidden;
}

// A creature without a balance entry counts as no boss.
bool GameMusic::isBossCreature(std::int64_t creatureId) {
  const sim::CreatureBalanceEntry* entry = sim::CreatureBalanceData::entryFor(creatureId);
  return entry && entry->role == sim::CreatureProgressionRole::boss;
}

void GameMusic::sampleLocalPlayer() {
  const GameAudioWorld* world = GameSfx::world();
  if (!world || world->booting()) return;
  const auto floor = world->shownFloor();
  if (!floor) return;
  try {
    const HeroAudioState hero = world->hero();
    const auto at = world->listener();
    if (!hero.present || !at) return;
    // The fraction is dropped to get a tile: 12.9 becomes 12.
    const auto x = static_cast<std::int64_t>(at->x), y = static_cast<std::int64_t>(at->y);
    music().updateWorld(*floor, x, y);
    music().setEventTrack(world->eventTrack());
    ambience().setCombat(hero.inCombat);
    // Read after the music has been updated above, so ambience gets this step's answer, not one
    // half a second old.
    ambience().setMusicResting(music().resting());
    ambience().updateWorld(*floor, x, y);
    // A target that is not a boss is passed on as none, while the combat flag still goes through.
    const std::optional<std::int64_t> boss =
        hero.bossTarget && isBossCreature(*hero.bossTarget) ? hero.bossTarget : std::nullopt;
    music().setCombat(boss, hero.inCombat);
    // Follows the boss the music director holds after setCombat, not the hero's raw target, so the
    // intro goes with the music's view of the fight.
    if (musicState().bossIntro.update(music().bossId())) GameSfx::ui("monster/boss_intro");
  } catch (...) {
  }
}

}  // namespace quill::audio
