#include "save/coop_session.h"
#include "save/coop_session_text.h"

#include <set>

#include <QRandomGenerator>
#include <QUrl>
#include <QtDebug>
#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "net/coop_transports.h"
#include "save/character_name.h"
#include "save/coop_trade_holds.h"
#include "save/save_migrations.h"
#include "save/server_character_mapping.h"
#include "sim/protocol/wire_parse.h"
#include "sim/server/content_filter.h"
#include "sim/server/coop_world_host.h"

namespace quill::client {

using sim::wire::Json;
using coop_text::newToken;
using coop_text::textOr;

// ---------------------------------------------------------------- tunnel

// A guest's tunnel through the room, as the link's transport. The session
// hears when the link lets it go, so it never holds a tunnel that is gone;
// being a QObject, the link deletes it later when it is retired from inside
// one of its own callbacks.
struct CoopSession::Tunnel {
  std::int64_t key = 0;
  CoopTunnelSimTransport* transport = nullptr;
};

namespace {

class GuestTunnelTransport final : public QObject, public RelayTransport {
 public:
  GuestTunnelTransport(std::int64_t key, CoopTunnelSimTransport::SendHook send,
                       CoopTunnelSimTransport::DisconnectHook disconnected, std::function<void()> gone)
      : _inner(key, std::move(send), std::move(disconnected)), _gone(std::move(gone)) {
    _inner.onMessage = [this](std::string_view text) {
      if (onMessage) onMessage(text);
    };
    _inner.onClosed = [this] {
      if (onClosed) onClosed();
    };
  }
  ~GuestTunnelTransport() override {
    if (_gone) _gone();
  }
  void connectTo(const QUrl& uri, int timeoutMs, Done done) override {
    _inner.connectTo(uri, timeoutMs, std::move(done));
  }
  void send(const std::string& text) override { _inner.send(text); }
  void disconnect() override { _inner.disconnect(); }
  [[nodiscard]] bool isConnected() const override { return _inner.isConnected(); }
  [[nodiscard]] CoopTunnelSimTransport& inner() { return _inner; }

 private:
  CoopTunnelSimTransport _inner;
  std::function<void()> _gone;
};

std::string ridText(const Json& rid) {
  if (rid.is_string()) return rid.get<std::string>();
  return rid.is_null() ? std::string() : rid.dump();
}

}  // namespace

// ---------------------------------------------------------------- session

CoopSession::CoopSession(CoopRoomOpener opener, ContentLoader content, SaveWriter writeSave, CoopSessionTimings timings)
    : _opener(std::move(opener)), _content(std::move(content)), _writeSave(std::move(writeSave)), _timings(timings) {
  _stepTimer.setInterval(_timings.stepMs);
  connect(&_stepTimer, &QTimer::timeout, this, [this] { stepWorld(); });
  _reopenTimer.setSingleShot(true);
  connect(&_reopenTimer, &QTimer::timeout, this, [this] { reopenRoom(); });
}

CoopSession::~CoopSession() {
  *_alive = false;
  _stepTimer.stop();
  if (_tunnel && _tunnel->transport) _tunnel->transport = nullptr;
  if (_room) _room->close();
  // The world saves everyone as it goes; the sheets still reach the save.
  _hosted.reset();
}

std::size_t CoopSession::playerCount() const {
  const std::size_t peers = _room ? _room->peerCount() : 0;
  return peers + (active() ? 1 : 0);
}

sim::WorldRates CoopSession::hostWorldRatesFor(const CharacterSave& save) {
  return sim::WorldRates{.xpMultiplier = save.world.xpMultiplier,
                         .dropRateMultiplier = save.world.dropRateMultiplier,
                         .difficulty = save.world.difficulty}
      .sanitizedCopy();
}

void CoopSession::openRoom(const std::string& playerName, const std::string& relay, CoopRole role,
                           const std::string& code, std::function<void(std::optional<std::string>)> done) {
  leave([this, playerName, relay, role, code, done = std::move(done)] {
    _playerName = playerName;
    _relay = relay;
    if (!_opener) {
      _lastError = "Co-op is not available";
      notifyListeners();
      if (done) done(_lastError);
      return;
    }
    const std::weak_ptr<bool> alive = _alive;
    _opener(role == CoopRole::host, playerName, relay, code,
            [this, alive, role, done](std::unique_ptr<CoopRoom> room, std::optional<std::string> error) {
              if (alive.expired()) return;
              if (!room) {
                _lastError = error.value_or("Could not open the co-op room");
                notifyListeners();
                if (done) done(_lastError);
                return;
              }
              if (role == CoopRole::guest && !room->hostPeerId()) {
                room->close();
                _lastError = "No host for that room";
                notifyListeners();
                if (done) done(_lastError);
                return;
              }
              _role = role;
              _roomCode = room->code();
              attachRoom(std::move(room));
              notifyListeners();
              if (done) done(std::nullopt);
            });
  });
}

void CoopSession::attachRoom(std::unique_ptr<CoopRoom> room) {
  _room = std::move(room);
  _room->onFrame = [this](const std::string& from, const Json& frame) {
    if (_role == CoopRole::host) {
      onHostFrame(from, frame);
    } else if (from == _room->hostPeerId()) {
      onGuestFrame(frame);
    }
  };
  _room->onPose = [this](const std::string& from, const Json& pose) {
    if (_role != CoopRole::guest || from != _room->hostPeerId()) return;
    if (const auto handler = onRelayPose) handler(pose);
  };
  _room->onPeerJoined = [this](const std::string&) { notifyListeners(); };
  _room->onPeerLeft = [this](const std::string& peer) { onPeerLeft(peer); };
  _room->onClosed = [this](const std::string& reason, bool hostLeft) { onRoomClosed(reason, hostLeft); };
}

CharacterSave CoopSession::adoptActiveSave(const CharacterSave& chosen) {
  CharacterSave save = chosen;
  _activeSave = save;
  // Shards an item may no longer hold are moved, and the goods of trades
  // settled since the last world put in the bag, before the world sees the
  // save; the changed save is written back at once, so the world and the
  // store agree from the first sheet.
  const bool settled = applySettledTradeHolds(save.world);
  if (migrateCrystalSlotsInSave(save) || settled) {
    _activeSave = save;
    _writeQueued = true;
    writeNext();
  }
  return save;
}

void CoopSession::startHost(const CharacterSave& chosen,
                            std::function<void(std::optional<CoopLogin>, std::string)> done) {
  if (_role != CoopRole::host || !_room) return done(std::nullopt, "Host a co-op room first");
  const CharacterSave save = adoptActiveSave(chosen);
  try {
    if (!_worldContent) _worldContent = _content ? _content() : nullptr;
    if (!_worldContent) return done(std::nullopt, "The co-op world has no content");
    _hosted = std::make_unique<sim::CoopWorldHost>(*_worldContent, 0, _clock, hostWorldRatesFor(save));
  } catch (const std::exception& e) {
    return done(std::nullopt, e.what());
  }
  _hosted->onSheetSaved = [this](const std::string& id, const Json& sheet) { onWorldSheetSaved(id, sheet); };
  _hosted->onTradeCommitted = [this](const sim::CoopTradeCommit& commit) { onWorldTradeCommitted(commit); };
  _stepClock.start();
  _stepTimer.start();
  std::string refusal;
  const std::optional<std::string> token =
      registerCharacter("local", save.id, save.name, Json(worldSheetFromCharacterSave(save)), std::nullopt, refusal);
  if (!token) return done(std::nullopt, refusal);
  auto pending = std::move(_pendingAccountRequests);
  _pendingAccountRequests.clear();
  for (const auto& [peer, message] : pending) handleAccountRequest(peer, message);
  notifyListeners();
  done(loginFor(save, *token, &CoopSession::hostConnect), {});
}

CoopLogin CoopSession::loginFor(const CharacterSave& save, const std::string& token,
                                void (CoopSession::*connectBy)(int, std::function<void(SimTransportResult)>)) {
  const std::weak_ptr<bool> alive = _alive;
  return CoopLogin{.playerName = QString::fromStdString(save.name),
                   .token = QString::fromStdString(token),
                   .characterId = QString::fromStdString(save.id),
                   .shardId = QString::fromUtf8(sim::CoopWorldHost::kWorldId),
                   .connect = [this, alive, connectBy](const QString&, int timeoutMs,
                                                       std::function<void(SimTransportResult)> connected) {
                     // The link may try after the session is gone.
                     if (alive.expired()) return connected({.error = QStringLiteral("Left the co-op world")});
                     (this->*connectBy)(timeoutMs, std::move(connected));
                   }};
}

void CoopSession::hostConnect(int timeoutMs, std::function<void(SimTransportResult)> done) {
  if (!_hosted) return done({.error = QStringLiteral("The host closed the co-op world")});
  sim::CoopWorldHost* world = _hosted.get();
  const std::weak_ptr<bool> alive = _alive;
  auto transport = std::make_unique<InProcessSimTransport>(
      [this, alive, world](std::function<void(std::string)> send, std::function<void()> closed) {
        // The world may have stopped between the connect and this call.
        if (alive.expired() || _hosted.get() != world) return std::shared_ptr<sim::CoopClientLink>();
        return world->connect(std::move(send), std::move(closed));
      });
  InProcessSimTransport* raw = transport.get();
  const QUrl address(QStringLiteral("coop://local"));
  auto owned = std::make_shared<std::unique_ptr<InProcessSimTransport>>(std::move(transport));
  raw->connectTo(address, timeoutMs, [owned, address, done](std::optional<QString> error) {
    if (error) return done({.error = *error});
    done({.connectedUri = address, .transport = std::move(*owned)});
  });
}

void CoopSession::startGuest(const CharacterSave& chosen,
                             std::function<void(std::optional<CoopLogin>, std::string)> done) {
  if (_role != CoopRole::guest || !_room) return done(std::nullopt, "Join a co-op room first");
  // The guest plays the save it chose: what it gains or gives away in the
  // host's world is written back into that save, so no second copy of its
  // items exists anywhere. A sheet from the host is checked before it is
  // applied, and one that fails leaves the save as it was.
  const CharacterSave save = adoptActiveSave(chosen);
  const std::weak_ptr<bool> alive = _alive;
  registerWithHost(save, false, [this, alive, save, done](std::optional<std::string> token, std::string error) {
    if (alive.expired()) return;
    if (!token) return done(std::nullopt, error);
    _guestToken = *token;
    done(loginFor(save, *token, &CoopSession::guestConnect), {});
  });
}

void CoopSession::registerWithHost(const CharacterSave& save, bool resume,
                                   std::function<void(std::optional<std::string>, std::string)> done) {
  const std::optional<std::string> host = _room ? _room->hostPeerId() : std::nullopt;
  if (!host) return done(std::nullopt, "The host is not in the room");
  const std::string rid = std::to_string(++_requestCounter);
  // The session owns the timer; the first answer ends it.
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  auto answered = std::make_shared<bool>(false);
  const std::weak_ptr<bool> alive = _alive;
  const std::string presented = resume ? _guestToken : std::string();
  auto finish = [this, alive, rid, id = save.id, presented, timer, answered, done](const Json& reply) {
    if (*answered) return;
    *answered = true;
    if (alive.expired()) return;
    timer->stop();
    timer->deleteLater();
    _accountWaits.erase(rid);
    if (textOr(reply, "op") == "registered") {
      const std::string token = textOr(reply, "token");
      // A resumed login must be the one the link already holds: its hello presents that token.
      if (token.empty() || textOr(reply, "characterId") != id || (!presented.empty() && token != presented)) {
        return done(std::nullopt, "The host sent an invalid login");
      }
      return done(token, {});
    }
    done(std::nullopt, textOr(reply, "message", "The host rejected this character"));
  };
  _accountWaits[rid] = finish;
  QObject::connect(timer, &QTimer::timeout, this, [finish] {
    finish(Json{{"op", "rejected"}, {"message", "The host did not answer"}});
  });
  timer->start(_timings.registerTimeoutMs);
  Json message{{"op", "register"},
               {"rid", rid},
               {"characterId", save.id},
               {"name", save.name},
               {"sheet", Json(worldSheetFromCharacterSave(save))},
               // The host's trades this save holds: the host settles by them
               // what it held of trades whose world ended before it heard.
               {"storedTrades", save.world.coopStoredTrades}};
  if (resume) {
    message["resume"] = true;
    message["token"] = presented;
  }
  _room->send(*host, Json{{"c", "a"}, {"m", std::move(message)}});
  _room->flush();
}

void CoopSession::guestConnect(int timeoutMs, std::function<void(SimTransportResult)> done) {
  if (_hostLeft) return done({.error = QStringLiteral("Host left the co-op world")});
  if (_room && _room->isOpen()) return openTunnel(timeoutMs, std::move(done));
  if (_role != CoopRole::guest || _roomCode.empty() || !_activeSave || _guestToken.empty() || !_opener) {
    return done({.error = QStringLiteral("Not in a co-op room")});
  }
  // The room went while the host stayed: reopen it, resume the character
  // with the token the host kept for it, then open a new tunnel.
  const std::weak_ptr<bool> alive = _alive;
  auto finished = std::make_shared<bool>(false);
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  auto fail = [this, alive, finished, timer, done](const std::string& error) {
    if (*finished) return;
    *finished = true;
    if (alive.expired()) return;
    timer->stop();
    timer->deleteLater();
    done({.error = QString::fromStdString(error)});
  };
  QObject::connect(timer, &QTimer::timeout, this, [fail] { fail("Timed out reopening the co-op room"); });
  timer->start(std::max(1, timeoutMs));
  _opener(false, _playerName, _relay, _roomCode,
          [this, alive, finished, timer, fail, timeoutMs, done](std::unique_ptr<CoopRoom> room,
                                                                std::optional<std::string> error) {
            if (alive.expired() || *finished) {
              if (room) room->close();
              return;
            }
            if (!room) return fail(error.value_or("Could not open the co-op room"));
            if (!room->hostPeerId()) {
              room->close();
              return fail("No host for that room");
            }
            // Another connect may have reopened the room meanwhile.
            if (_room && _room->isOpen()) {
              room->close();
            } else {
              attachRoom(std::move(room));
            }
            registerWithHost(*_activeSave, true,
                             [this, alive, finished, timer, fail, timeoutMs, done](std::optional<std::string> token,
                                                                                   std::string error) {
                               if (alive.expired() || *finished) return;
                               if (!token) return fail(error);
                               *finished = true;
                               timer->stop();
                               timer->deleteLater();
                               notifyListeners();
                               openTunnel(timeoutMs, done);
                             });
          });
}

void CoopSession::openTunnel(int timeoutMs, std::function<void(SimTransportResult)> done) {
  if (!_room || !_room->isOpen()) return done({.error = QStringLiteral("Not in a co-op room")});
  const std::optional<std::string> host = _room->hostPeerId();
  if (!host) return done({.error = QStringLiteral("The host is not in the room")});
  const std::int64_t key = ++_tunnelCounter;
  auto tunnel = std::make_shared<Tunnel>();
  tunnel->key = key;
  const std::weak_ptr<bool> alive = _alive;
  const std::weak_ptr<Tunnel> weakTunnel = tunnel;
  auto transport = std::make_unique<GuestTunnelTransport>(
      key,
      [this, alive, key](const std::string& text) {
        if (alive.expired() || !_room) return;
        const std::optional<std::string> to = _room->hostPeerId();
        if (!to) return;
        Json message;
        try {
          message = sim::wire::parseWireJson(text);
        } catch (const std::exception&) {
          return;
        }
        _room->send(*to, Json{{"c", "s"}, {"k", key}, {"m", std::move(message)}});
      },
      [this, alive, weakTunnel, key](CoopTunnelSimTransport&) {
        if (alive.expired()) return;
        if (_tunnel && _tunnel == weakTunnel.lock()) _tunnel.reset();
        if (_room) {
          if (const std::optional<std::string> to = _room->hostPeerId()) _room->send(*to, Json{{"c", "x"}, {"k", key}});
        }
      },
      [weakTunnel] {
        if (const auto t = weakTunnel.lock()) t->transport = nullptr;
      });
  tunnel->transport = &transport->inner();
  _tunnel = tunnel;
  const QUrl address(QStringLiteral("coop://") +
                     QString::fromStdString(_roomCode.empty() ? std::string("room") : _roomCode));
  auto owned = std::make_shared<std::unique_ptr<GuestTunnelTransport>>(std::move(transport));
  (*owned)->connectTo(address, timeoutMs, [owned, address, done](std::optional<QString> error) {
    if (error) return done({.error = *error});
    done({.connectedUri = address, .transport = std::move(*owned)});
  });
}

void CoopSession::onHostFrame(const std::string& peerId, const Json& frame) {
  if (!frame.is_object()) return;
  const std::string channel = textOr(frame, "c");
  const auto m = frame.find("m");
  const auto k = frame.find("k");
  if (channel == "a" && m != frame.end() && m->is_object()) {
    if (!_hosted && !_leaving) {
      // Guests may write before the world exists; a flood of them waits no
      // longer than the bound (the dropped ones time out on their side).
      if (_pendingAccountRequests.size() < kMaxPendingAccountRequests) _pendingAccountRequests.emplace_back(peerId, *m);
    } else {
      handleAccountRequest(peerId, *m);
    }
  } else if (channel == "s" && k != frame.end() && k->is_number_integer() && m != frame.end() && m->is_object()) {
    if (const auto link = guestLink(peerId, k->get<std::int64_t>())) link->receive(m->dump());
  } else if (channel == "x" && k != frame.end() && k->is_number_integer()) {
    const auto it = _guests.find(peerId);
    if (it != _guests.end() && it->second.key == k->get<std::int64_t>() && it->second.link) it->second.link->close();
  }
}

std::shared_ptr<sim::CoopClientLink> CoopSession::guestLink(const std::string& peerId, std::int64_t key) {
  if (const auto it = _guests.find(peerId); it != _guests.end()) {
    if (key == it->second.key) return it->second.link && !it->second.link->closed() ? it->second.link : nullptr;
    if (key < it->second.key) return nullptr;  // a stale tunnel
    if (it->second.link) it->second.link->close();
    _guests.erase(it);
  }
  bool registered = false;
  for (const auto& [id, r] : _registered) registered = registered || r.owner == peerId;
  if (_room && _hosted && registered) {
    const std::weak_ptr<bool> alive = _alive;
    auto link = _hosted->connect(
        [this, alive, peerId, key](std::string text) {
          if (alive.expired() || !_room) return;
          Json message;
          try {
            message = sim::wire::parseWireJson(text);
          } catch (const std::exception&) {
            return;
          }
          _room->send(peerId, Json{{"c", "s"}, {"k", key}, {"m", std::move(message)}});
        },
        [this, alive, peerId, key] {
          if (!alive.expired() && _room) _room->send(peerId, Json{{"c", "x"}, {"k", key}});
        });
    _guests[peerId] = GuestConnection{key, link};
    return link;
  }
  if (_room) {
    _room->send(peerId,
                Json{{"c", "s"},
                     {"k", key},
                     {"m", {{"t", "sim_error"}, {"message", "Register with the host first"}, {"fatal", true}}}});
  }
  return nullptr;
}

std::optional<std::string> CoopSession::registerCharacter(const std::string& owner, const std::string& characterId,
                                                          const std::string& name, const Json& sheet,
                                                          const std::optional<std::string>& resumeToken,
                                                          std::string& refusal) {
  if (!_hosted) {
    refusal = "The co-op world is not running";
    return std::nullopt;
  }
  // What a guest sends is checked before it reaches the world: ids become
  // actor ids and keys, names are shown to everyone, sheets are stored.
  const bool idOk =
      !characterId.empty() && characterId.size() <= kMaxCharacterIdLength &&
      std::all_of(characterId.begin(), characterId.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
      });
  if (!idOk) {
    refusal = "Invalid character id";
    return std::nullopt;
  }
  const std::string trimmedName = QString::fromStdString(name).trimmed().toStdString();
  if (trimmedName.empty() ||
      QString::fromStdString(trimmedName).size() > static_cast<qsizetype>(kMaxCharacterNameLength)) {
    refusal = "Invalid character name";
    return std::nullopt;
  }
  // A guest's client is not trusted to have run the word filter its own
  // creation screen runs: a modified one could bring any name into a world
  // where everyone sees it. The host's own character is its player's
  // business, already taken by that same screen.
  if (owner != "local" && !sim::ContentFilter::shared().nameAllowed(trimmedName)) {
    refusal = std::string(CharacterName::kNotAllowed);
    return std::nullopt;
  }
  if (sheet.dump().size() > kMaxSheetCharacters) {
    refusal = "Character sheet is too large";
    return std::nullopt;
  }
  // One character is one player: a second owner could otherwise take over
  // someone else's save by naming its id.
  for (const auto& [id, r] : _registered) {
    if (r.owner == owner && id != characterId) {
      refusal = "Another character is already registered for this player";
      return std::nullopt;
    }
  }
  std::string token;
  const auto kept = std::find_if(_keptTokens.begin(), _keptTokens.end(),
                                 [&characterId](const auto& entry) { return entry.first == characterId; });
  if (const auto it = _registered.find(characterId); it != _registered.end()) {
    if (it->second.owner != owner) {
      refusal = "That character is already in this world";
      return std::nullopt;
    }
    if (resumeToken) {
      if (*resumeToken != it->second.token) {
        refusal = "This co-op login is no longer valid";
        return std::nullopt;
      }
      token = it->second.token;
    } else {
      // The same player again: the new token replaces the old.
      _hosted->revoke(it->second.token);
    }
  } else if (resumeToken) {
    // Only the token the character had resumes it: a peer that merely names
    // the character's id gets nothing of its session.
    if (kept == _keptTokens.end() || kept->second != *resumeToken) {
      refusal = "This co-op login is no longer valid";
      return std::nullopt;
    }
    token = kept->second;
  }
  // A character registered afresh starts a new login; the kept one is spent either way.
  if (kept != _keptTokens.end()) _keptTokens.erase(kept);
  if (token.empty()) token = newToken();
  // A guest's save lives on its own machine, which says when it wrote a sheet.
  _hosted->admit(token,
                 sim::SimPlayerIdentity{.accountId = owner == "local" ? "coop-host" : "coop-" + owner,
                                        .characterId = characterId,
                                        .sessionId = token,
                                        .name = trimmedName},
                 sheet, owner != "local");
  _registered[characterId] = Registered{owner, token};
  return token;
}

void CoopSession::forgetCharacterOf(const std::string& owner) {
  for (auto it = _registered.begin(); it != _registered.end();) {
    if (it->second.owner == owner) {
      if (_hosted) _hosted->revoke(it->second.token);
      // The guest may come back through a reopened room and resume with this
      // token; its link still holds it. Bounded: peers can come and go at will.
      if (owner != "local") {
        if (_keptTokens.size() >= kMaxKeptTokens) _keptTokens.erase(_keptTokens.begin());
        _keptTokens.emplace_back(it->first, it->second.token);
      }
      it = _registered.erase(it);
    } else {
      ++it;
    }
  }
}

void CoopSession::handleAccountRequest(const std::string& peerId, const Json& message) {
  if (textOr(message, "op") == "stored") return onGuestStored(peerId, message);
  // Without a world the registration is refused in words, not left unanswered.
  if (textOr(message, "op") != "register" || !_room) return;
  const Json rid = message.contains("rid") ? message["rid"] : Json();
  Json answer;
  const auto sheet = message.find("sheet");
  if (sheet == message.end() || !sheet->is_object()) {
    answer = Json{{"op", "rejected"}, {"message", "Missing character sheet"}};
  } else {
    std::string refusal;
    const std::string characterId = textOr(message, "characterId");
    const auto resume = message.find("resume");
    std::optional<std::string> resumeToken;
    if (resume != message.end() && resume->is_boolean() && resume->get<bool>()) resumeToken = textOr(message, "token");
    if (const auto token =
            registerCharacter(peerId, characterId, textOr(message, "name"), *sheet, resumeToken, refusal)) {
      answer = Json{{"op", "registered"}, {"token", *token}, {"characterId", characterId}, {"shardId", "coop"}};
      if (const auto stored = message.find("storedTrades"); stored != message.end() && stored->is_array()) {
        settleEarlierHolds(characterId, *stored);
      }
    } else {
      answer = Json{{"op", "rejected"}, {"message", refusal}};
    }
  }
  Json reply{{"rid", rid}};
  for (auto& [key, value] : answer.items()) reply[key] = value;
  _room->send(peerId, Json{{"c", "a"}, {"m", std::move(reply)}});
  notifyListeners();
}

void CoopSession::sendRelayPose(const Json& pose) {
  if (_role != CoopRole::host || !_room || !_room->isOpen()) return;
  std::set<std::string> guests;
  for (const auto& [characterId, registered] : _registered) {
    if (registered.owner != "local") guests.insert(registered.owner);
  }
  for (const std::string& guest : guests) _room->sendPose(guest, pose);
}

void CoopSession::onGuestFrame(const Json& frame) {
  if (!frame.is_object()) return;
  const std::string channel = textOr(frame, "c");
  const auto m = frame.find("m");
  const auto k = frame.find("k");
  const bool ours = k != frame.end() && k->is_number_integer() && _tunnel && _tunnel->key == k->get<std::int64_t>();
  if (channel == "s" && ours && m != frame.end() && m->is_object()) {
    if (_tunnel->transport != nullptr) _tunnel->transport->deliver(m->dump());
  } else if (channel == "x" && ours) {
    const auto tunnel = std::move(_tunnel);
    _tunnel.reset();
    if (tunnel->transport != nullptr) tunnel->transport->closeRemote();
  } else if (channel == "a" && m != frame.end() && m->is_object()) {
    onGuestAccountMessage(*m);
  }
}

void CoopSession::onGuestAccountMessage(const Json& message) {
  const std::string op = textOr(message, "op");
  if (op == "registered" || op == "rejected") {
    const std::string rid = message.contains("rid") ? ridText(message["rid"]) : std::string();
    const auto it = _accountWaits.find(rid);
    if (it == _accountWaits.end()) return;
    const auto wait = it->second;
    _accountWaits.erase(it);
    wait(message);
  } else if (op == "sheet") {
    const auto sheet = message.find("sheet");
    if (_activeSave && textOr(message, "characterId") == _activeSave->id && sheet != message.end() &&
        sheet->is_object()) {
      std::vector<std::string> trades;
      if (const auto named = message.find("trades"); named != message.end() && named->is_array()) {
        for (const Json& id : *named) {
          if (id.is_string() && id.get<std::string>().size() <= kMaxCharacterIdLength)
            trades.push_back(id.get<std::string>());
        }
      }
      queuePersist(_activeSave->id, *sheet, trades);
    }
  }
}

void CoopSession::onRoomClosed(const std::string& reason, bool hostLeft) {
  _lastError = reason;
  auto room = std::move(_room);
  _room.reset();
  if (_role == CoopRole::guest) {
    if (hostLeft) _hostLeft = true;
    failAccountWaits(reason);
    const auto tunnel = std::move(_tunnel);
    _tunnel.reset();
    if (tunnel && tunnel->transport != nullptr) {
      if (hostLeft) {
        tunnel->transport->deliver(Json{{"t", "sim_error"}, {"message", reason}, {"fatal", true}}.dump());
      }
      if (tunnel->transport != nullptr) tunnel->transport->closeRemote();
    }
  } else {
    // The host plays on alone in its world.
    for (auto& [peer, connection] : _guests) {
      if (connection.link) connection.link->close();
    }
    _guests.clear();
    std::vector<std::string> owners;
    for (const auto& [id, r] : _registered) {
      if (r.owner != "local") owners.push_back(r.owner);
    }
    for (const std::string& owner : owners) forgetCharacterOf(owner);
    // Its friends come back through the same code once the relay is back:
    // the room is opened again under it for as long as the host plays.
    if (_role == CoopRole::host && !_roomCode.empty()) {
      _reopenAttempts = 0;
      scheduleReopen();
    }
  }
  notifyListeners();
}

void CoopSession::scheduleReopen() {
  const int shift = std::min(_reopenAttempts, 8);
  _reopenTimer.start(std::min(_timings.reopenLongestMs, _timings.reopenFirstMs << shift));
}

void CoopSession::reopenRoom() {
  if (_role != CoopRole::host || _room || _roomCode.empty() || !_opener || _reopenInFlight) return;
  _reopenInFlight = true;
  ++_reopenAttempts;
  const std::weak_ptr<bool> alive = _alive;
  const std::string code = _roomCode;
  _opener(true, _playerName, _relay, code,
          [this, alive, code](std::unique_ptr<CoopRoom> room, std::optional<std::string> error) {
            if (alive.expired()) {
              if (room) room->close();
              return;
            }
            _reopenInFlight = false;
            // Left, or opened some other way, while the relay was asked.
            if (_role != CoopRole::host || _room || _roomCode != code) {
              if (room) room->close();
              return;
            }
            if (!room) {
              // The relay may still hold the old connection for a while
              // ("That room already has a host"), or be down: try again.
              _lastError = error.value_or("Could not open the co-op room");
              scheduleReopen();
              notifyListeners();
              return;
            }
            _reopenAttempts = 0;
            _roomCode = room->code();
            attachRoom(std::move(room));
            notifyListeners();
          });
}

void CoopSession::stopReopening() {
  _reopenTimer.stop();
  _reopenAttempts = 0;
  // An answer still on its way finds the session left and closes its room.
  _reopenInFlight = false;
}

void CoopSession::onPeerLeft(const std::string& peerId) {
  if (const auto it = _guests.find(peerId); it != _guests.end()) {
    if (it->second.link) it->second.link->close();
    _guests.erase(it);
  }
  if (_hosted) forgetCharacterOf(peerId);
  notifyListeners();
}

void CoopSession::failAccountWaits(const std::string& reason) {
  auto waits = std::move(_accountWaits);
  _accountWaits.clear();
  for (auto& [rid, wait] : waits) wait(Json{{"op", "rejected"}, {"message", reason}});
}

void CoopSession::stepWorld() {
  if (!_hosted) return;
  const double seconds = static_cast<double>(_stepClock.restart()) / 1000.0;
  _hosted->advance(seconds);
}

void CoopSession::leave(std::function<void()> done) {
  _leaving = true;
  _stepTimer.stop();
  stopReopening();
  // The world saves every player as it stops; the host's sheet reaches the
  // write queue before the room goes.
  for (auto& [peer, connection] : _guests) {
    if (connection.link) connection.link->close();
  }
  _guests.clear();
  _hosted.reset();
  const std::weak_ptr<bool> alive = _alive;
  auto finish = [this, alive, done = std::move(done)] {
    if (alive.expired()) return;
    if (auto room = std::move(_room)) room->close();
    _room.reset();
    failAccountWaits("Left the co-op world");
    _pendingAccountRequests.clear();
    _registered.clear();
    _keptTokens.clear();
    // Holds not yet answered stay in the host's save, for the guest's next visit.
    _liveHolds.clear();
    _deferredSheets.clear();
    _lastGuestSheets.clear();
    _lastHostSheet.reset();
    _guestToken.clear();
    if (_tunnel && _tunnel->transport != nullptr) _tunnel->transport->closeRemote();
    _tunnel.reset();
    _activeSave.reset();
    _roomCode.clear();
    _hostLeft = false;
    _role.reset();
    _leaving = false;
    notifyListeners();
    if (done) done();
  };
  if (_writing || _writeQueued) {
    _afterWrites.push_back(std::move(finish));
    return;
  }
  finish();
}

}  // namespace quill::client
