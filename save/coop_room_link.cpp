/*
 * Joins a co-op room over a relay transport and carries JSON messages between host and guests.
 * open() does the handshake and hands the link over once the welcome is in. Outgoing messages wait
 * per addressee until flush() packs them into frames and cuts these into numbered chunks; incoming
 * chunks are joined in onChunk() and their messages go out through deliver(). The session keeps
 * the list of peers, and its news is queued so that owner callbacks run after it has finished.
 * Owner callbacks may close or destroy the link, so loops around them check _alive and _closed
 * before each step.
 */
#include "save/coop_room_link.h"

#include <QRandomGenerator>
#include <QtDebug>
#include <exception>

#include "net/net_message_guard.h"
#include "sim/protocol/wire_parse.h"

namespace quill::client {

using sim::wire::Json;

namespace {

// A missing key and a value of another kind both read as empty text, so callers test for empty
// instead of catching a type error.
std::string textOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The length of the UTF-8 sequence a lead byte starts (1 for a stray byte,
// which the wire's writer replaces anyway).
std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Eight random hex digits, such as "0f3a91c7". This is a proposal only: the link takes its id from
// the relay's welcome.
std::string proposedPeerId() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 8; ++i) id += kHex[QRandomGenerator::global()->bounded(16)];
  return id;
}

// The kind of the message a frame carries: a world message's "t"; none for
// the room's own account requests and tunnel closes.
std::optional<std::string> carriedType(const Json& frame) {
  if (!frame.is_object()) return std::nullopt;
  const auto m = frame.find("m");
  if (m == frame.end() || !m->is_object()) return std::nullopt;
  const auto t = m->find("t");
  if (t == m->end() || !t->is_string()) return std::nullopt;
  return t->get<std::string>();
}

}  // namespace

// Cuts text into pieces of at most the given number of UTF-16 units without breaking a character.
// With units 3, "ab" followed by a four-byte character and "c" gives "ab" (2 units, as 2 + 2 would
// pass 3) and then the character with "c" (2 + 1). Empty text still gives one empty piece.
std::vector<std::string> CoopRoomLink::splitUtf16Units(const std::string& text, std::size_t units) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  std::size_t counted = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // The cap by the bytes left keeps a sequence cut off at the end of the text from moving the
    // position past it.
    const std::size_t length = std::min(sequenceLength(static_cast<unsigned char>(text[at])), text.size() - at);
    // A character outside the basic plane is two units, never split.
    const std::size_t cost = length == 4 ? 2 : 1;
    if (counted + cost > units) {
      pieces.push_back(text.substr(start, at - start));
      start = at;
      counted = 0;
    }
    counted += cost;
    at += length;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// Wires the session's callbacks and sets up the timers. Ping and expiry start with the welcome,
// the flush timer with the first queued message.
CoopRoomLink::CoopRoomLink(std::unique_ptr<RelayTransport> transport, CoopRoomLinkOptions options)
    : _transport(std::move(transport)), _options(options) {
  _clock.start();
  _session.onPeerJoined = [this](const NetPeerInfo& peer) {
    _sessionNews.emplace_back([this, id = peer.peerId] {
      if (const auto joined = onPeerJoined) joined(id);
    });
  };
  // Half-received frames of the peer go at once, while the owner's callback waits in the queue
  // like the other news.
  _session.onPeerLeft = [this](const std::string& id) {
    dropBuffersOf(id);
    _sessionNews.emplace_back([this, id] {
      if (const auto left = onPeerLeft) left(id);
    });
  };
  _session.onPose = [this](const NetPose&) { _poseTaken = true; };
  _session.onHostLeft = [this] {
    _sessionNews.emplace_back([this] { closeFromRelay("Host left the co-op world", true); });
  };
  _flushTimer.setSingleShot(true);
  // Single shot: the first queued message starts the wait and later ones join the same batch
  // without prolonging it.
  _flushTimer.setInterval(_options.flushMs);
  connect(&_flushTimer, &QTimer::timeout, this, [this] { flush(); });
  _pingTimer.setInterval(_options.pingMs);
  connect(&_pingTimer, &QTimer::timeout, this, [this] {
    if (!_closed) _transport->send(sim::wire::dumpWireJson(Json{{"t", "room_ping"}}));
  });
  // Checking four times per expiry span bounds how late a stale buffer goes: with 10000 ms the
  // check runs every 2500 ms. The minimum of 1 avoids a zero interval, which would fire on every
  // pass of the event loop.
  _expiryTimer.setInterval(std::max(1, _options.chunkExpiryMs / 4));
  connect(&_expiryTimer, &QTimer::timeout, this, [this] { expireBuffers(); });
}

CoopRoomLink::~CoopRoomLink() {
  *_alive = false;
  // Runs while the transport is still owned, so queued messages and the leave notice can go out.
  // It does nothing if the link is already closed.
  close();
  // This may run inside one of the transport's own callbacks: it goes later.
  if (auto* object = dynamic_cast<QObject*>(_transport.get())) {
    // Cleared in place, the running handler would be destroyed under
    // itself: they are moved out whole and let go once the loop comes back.
    auto handlers = std::make_shared<std::pair<std::function<void(std::string_view)>, std::function<void()>>>(
        std::move(_transport->onMessage), std::move(_transport->onClosed));
    // A moved-from std::function has an unspecified state, so both are set to empty explicitly.
    _transport->onMessage = nullptr;
    _transport->onClosed = nullptr;
    // The empty lambda exists for its capture: it holds the last reference to the handlers until
    // the event loop runs it.
    QTimer::singleShot(0, [handlers] {});
    // Ownership must leave the unique_ptr before deleteLater(), or the transport would be deleted
    // twice. A transport that is no QObject stays in the unique_ptr and is destroyed with the
    // link.
    _transport.release();
    object->deleteLater();
  }
}

// Starts the handshake and reports through done exactly one outcome: a link after a valid welcome,
// or an error text after a refusal, a lost connection or the timeout.
void CoopRoomLink::open(std::unique_ptr<RelayTransport> transport, const CoopRoomHello& hello,
                        CoopRoomLinkOptions options, Opened done) {
  // The link holds itself until the handshake ends either way.
  auto* link = new CoopRoomLink(std::move(transport), options);
  link->_isHost = hello.isHost;
  struct Handshake {
    Opened done;
    QTimer timer;
  };
  auto handshake = std::make_shared<Handshake>();
  handshake->done = std::move(done);
  // Ends the handshake one time. Welcome, error, closing and timeout can all arrive here, and
  // whichever comes first takes done; the rest find it empty and return.
  auto finish = [link, handshake](std::optional<std::string> error) {
    if (!handshake->done) return;
    auto opened = std::move(handshake->done);
    // Emptied before anything else happens, because disconnect() below may report the closing and
    // enter this function again.
    handshake->done = nullptr;
    handshake->timer.stop();
    if (error) {
      link->_closed = true;
      link->_transport->disconnect();
      // This can run inside a transport handler or the timer's own signal, so the link is deleted
      // from the event loop and not on the spot.
      link->deleteLater();
      return opened(nullptr, error);
    }
    opened(std::unique_ptr<CoopRoomLink>(link), std::nullopt);
  };
  link->_transport->onMessage = [link, finish](std::string_view text) {
    Json message;
    try {
      message = sim::wire::parseWireJson(text);
    } catch (const std::exception&) {
      return;
    }
    if (!message.is_object()) return;
    // A set peer id marks the end of the handshake: from then on this same handler passes messages
    // to the room.
    if (!link->_peerId.empty()) return link->onMessage(message);
    const std::string t = textOf(message, "t");
    if (t == "welcome") {
      link->onWelcome(message);
      // onWelcome() leaves the id empty when the welcome names none, which is how a bad welcome
      // shows here.
      if (link->_peerId.empty()) return finish(std::string("The co-op relay sent a bad welcome"));
      return finish(std::nullopt);
    }
    if (t == "error") {
      if (isRelayUnauthorizedMessage(message)) return finish(std::string("The relay refused this account: sign in again"));
      const std::string why = textOf(message, "message");
      return finish(why.empty() ? std::string("Connection failed") : why);
    }
  };
  link->_transport->onClosed = [link, finish] {
    // After the welcome a lost connection closes the room and tells its owner; before it, the loss
    // fails the handshake.
    if (!link->_peerId.empty()) return link->closeFromRelay("Disconnected from relay", false);
    finish(std::string("Disconnected from relay"));
  };
  handshake->timer.setSingleShot(true);
  QObject::connect(&handshake->timer, &QTimer::timeout, link,
                   [finish] { finish(std::string("Relay timed out")); });
  handshake->timer.start(options.handshakeMs);
  Json first{{"t", "hello"},
             {"role", hello.isHost ? "host" : "guest"},
             {"room", hello.room},
             {"name", hello.name},
             {"peerId", proposedPeerId()}};
  // Sent last, when both handlers and the timeout are in place to receive the answer.
  link->_transport->send(sim::wire::dumpWireJson(relayFirstFrame(std::move(first), hello.token)));
}

// Fills the session with the peers already in the room. Without a peer id it returns before
// changing anything.
void CoopRoomLink::onWelcome(const Json& welcome) {
  const std::string me = textOf(welcome, "peerId");
  if (me.empty()) return;
  _room = textOf(welcome, "room");
  // The host is the room's first host: itself on the host, else the one the
  // welcome names; peers that join later are guests whatever they claim.
  if (_isHost) feedSession(Json{{"t", "peer_joined"}, {"peer", {{"peerId", me}, {"name", ""}, {"role", "host"}}}});
  const auto peers = welcome.find("peers");
  if (peers != welcome.end() && peers->is_array()) {
    for (const Json& p : *peers) {
      if (!p.is_object()) continue;
      const std::string id = textOf(p, "peerId");
      if (id.empty() || id == me) continue;
      feedSession(Json{{"t", "peer_joined"},
                       {"peer", {{"peerId", id}, {"name", textOf(p, "name")}, {"role", textOf(p, "role")}}}});
    }
  }
  // Peers present at the welcome are not announced as joins. The owner has no link to set
  // callbacks on yet, and leftover news would otherwise go out with the next room message.
  _sessionNews.clear();
  // Set after the session is filled, since a non-empty id is what opens the room to normal
  // messages.
  _peerId = me;
  _pingTimer.start();
  _expiryTimer.start();
}

std::optional<std::string> CoopRoomLink::hostPeerId() const { return _session.hostPeerId(); }

// Counts the others in the room. The host also entered itself in its session, so three entries
// there mean two guests; a guest's session leaves out its own id.
std::size_t CoopRoomLink::peerCount() const {
  if (_closed) return 0;
  const std::size_t all = _session.peers().size();
  return _isHost && all > 0 ? all - 1 : all;
}

// Frames follow a star: the host takes them from known peers other than a host, a guest from the
// host alone. A guest that knows no host accepts nothing.
bool CoopRoomLink::accepts(const std::string& from) const {
  if (_isHost) {
    const NetPeerInfo* peer = _session.peer(from);
    return peer != nullptr && peer->role != "host";
  }
  const auto host = _session.hostPeerId();
  return host && from == *host;
}

void CoopRoomLink::feedSession(const Json& message) { _session.handleMessage(message); }

void CoopRoomLink::onMessage(const Json& message) {
  if (_closed) return;
  const std::string t = textOf(message, "t");
  if (t == "coop_frames") return onChunk(message);
  if (t == "error") {
    if (isRelayUnauthorizedMessage(message)) return closeFromRelay("The relay refused this account: sign in again", false);
    qWarning().noquote() << "co-op relay:" << QString::fromStdString(textOf(message, "message"));
    return;
  }
  Json given = message;
  if (t == "peer_joined") {
    const auto peer = given.find("peer");
    if (peer == given.end() || !peer->is_object()) return;
    // The link's own id is skipped here as in the welcome, otherwise it would count itself as a
    // guest.
    if (textOf(*peer, "peerId") == _peerId) return;
    (*peer)["role"] = "guest";
  }
  feedSession(given);
  // The owner may close and drop the room from inside a handler: the news
  // goes out after the session is done, each while the room still lives.
  auto news = std::move(_sessionNews);
  _sessionNews.clear();
  // Lets the loop notice that a callback destroyed the link. It is tested before _closed, because
  // _closed is a member and must not be read once the link is gone.
  const std::weak_ptr<bool> alive = _alive;
  for (auto& tell : news) {
    if (alive.expired() || _closed) return;
    tell();
  }
}

// Collects the chunks of one frame, in any order, and delivers the text when the last gap is
// filled. Malformed chunks are dropped without a reply.
void CoopRoomLink::onChunk(const Json& message) {
  const std::string from = textOf(message, "from");
  if (!accepts(from)) return;
  const auto id = message.find("id");
  const auto i = message.find("i");
  const auto n = message.find("n");
  const auto d = message.find("d");
  if (id == message.end() || !(id->is_string() || id->is_number_integer()) || i == message.end() ||
      n == message.end() || !i->is_number_integer() || !n->is_number_integer() || d == message.end() ||
      !d->is_string()) {
    return;
  }
  const std::int64_t count = n->get<std::int64_t>();
  const std::int64_t index = i->get<std::int64_t>();
  // Checked before the count sizes a buffer and the index picks a slot. A frame of 3 chunks has
  // indexes 0 to 2.
  if (count < 1 || count > static_cast<std::int64_t>(kMaxChunks) || index < 0 || index >= count) return;
  const std::string& piece = d->get_ref<const std::string&>();
  // One UTF-16 unit takes at most three bytes in UTF-8: a four-byte character counts as two units.
  // A larger piece cannot be a chunk of permitted length.
  if (piece.size() > kChunkUnits * 3) return;
  const std::int64_t now = _clock.elapsed();
  // A frame of one chunk needs no buffer.
  if (count == 1) return deliver(from, piece);
  // The id is keyed in its JSON form, so the number 7 and the string "7" of one sender are
  // separate frames.
  const std::string key = from + ":" + id->dump();
  auto it = _pending.find(key);
  // A count that disagrees with the open buffer starts the frame again.
  if (it != _pending.end() && it->second.n != count) {
    dropBuffer(it);
    it = _pending.end();
  }
  if (it == _pending.end()) {
    // At most a few frames of a sender wait at once: the oldest goes first.
    std::vector<std::map<std::string, Pending>::iterator> ofSender;
    for (auto p = _pending.begin(); p != _pending.end(); ++p) {
      if (p->first.compare(0, from.size() + 1, from + ":") == 0) ofSender.push_back(p);
    }
    if (ofSender.size() >= kMaxOpenFramesPerSender) {
      auto oldest = ofSender.front();
      for (auto p : ofSender) {
        if (p->second.touchedMs < oldest->second.touchedMs) oldest = p;
      }
      dropBuffer(oldest);
    }
    Pending fresh;
    fresh.n = count;
    fresh.chunks.resize(static_cast<std::size_t>(count));
    it = _pending.emplace(key, std::move(fresh)).first;
  }
  Pending& pending = it->second;
  std::optional<std::string>& slot = pending.chunks[static_cast<std::size_t>(index)];
  const std::size_t before = slot ? slot->size() : 0;
  std::size_t senderBytes = 0;
  for (const auto& [k, p] : _pending) {
    if (k.compare(0, from.size() + 1, from + ":") == 0) senderBytes += p.bytes;
  }
  // The slot's old size is taken off first, so a repeated chunk is not counted twice: 900 bytes
  // held, with a slot of 100 replaced by 150, makes 950. Exceeding either limit discards the whole
  // frame, not just the chunk.
  if (senderBytes - before + piece.size() > _options.maxBufferedBytesPerSender ||
      _bufferedBytes - before + piece.size() > _options.maxBufferedBytes) {
    qWarning().noquote() << "co-op frame dropped: too much buffered from" << QString::fromStdString(from);
    return dropBuffer(it);
  }
  // A repeated chunk overwrites the one before.
  if (!slot) ++pending.have;
  pending.bytes = pending.bytes - before + piece.size();
  _bufferedBytes = _bufferedBytes - before + piece.size();
  slot = piece;
  pending.touchedMs = now;
  // have grows only when an empty slot is filled. With 3 chunks expected, receiving 0, 0 and 2
  // gives 2 and keeps waiting; once it reaches the count, each slot below holds a value.
  if (pending.have < pending.chunks.size()) return;
  std::string whole;
  whole.reserve(pending.bytes);
  for (const auto& c : pending.chunks) whole += *c;
  // The buffer goes before delivery, because a handler may close the room and clear _pending,
  // which would leave this iterator dangling.
  dropBuffer(it);
  deliver(from, whole);
}

// Reads a whole frame, an object of peer id to message list, and takes the list under this link's
// own id. Text that does not parse or holds no such list is ignored.
void CoopRoomLink::deliver(const std::string& from, const std::string& text) {
  Json outbox;
  try {
    outbox = sim::wire::parseWireJson(text);
  } catch (const std::exception&) {
    return;
  }
  if (!outbox.is_object()) return;
  const auto mine = outbox.find(_peerId);
  if (mine == outbox.end() || !mine->is_array()) return;
  const std::weak_ptr<bool> alive = _alive;
  const std::optional<std::string> host = _session.hostPeerId();
  for (const Json& message : *mine) {
    // The owner may close and drop the room from inside a handler.
    if (alive.expired() || _closed) return;
    if (message.is_object() && textOf(message, "t") == "pose") {
      deliverPose(from, message);
      continue;
    }
    if (!NetMessageGuard::acceptHostAuthoritative(from, host, carriedType(message))) continue;
    // Called through a copy, since close() inside the handler empties onFrame and would destroy
    // the function while it runs.
    const auto handler = onFrame;
    if (!handler) continue;
    // A message its handler cannot take must not cost the peer the rest of
    // the frame, nor leave the event loop through a Qt slot.
    try {
      handler(from, message);
    } catch (const std::exception& error) {
      qWarning().noquote() << QString::fromStdString("co-op frame from " + from + " failed: " + error.what());
    }
  }
}

void CoopRoomLink::deliverPose(const std::string& from, const Json& message) {
  const auto pose = message.find("pose");
  if (pose == message.end() || !pose->is_object()) return;
  // The session keeps it as the pose of the peer that sent it, whatever
  // player the pose names: a peer speaks only for itself in the room.
  Json stamped = *pose;
  stamped["peerId"] = from;
  // The session answers through its onPose callback during feedSession(). The flag is lowered
  // first so that an earlier pose cannot pass for this one.
  _poseTaken = false;
  feedSession(Json{{"t", "pose"}, {"from", from}, {"pose", std::move(stamped)}});
  if (!_poseTaken) return;
  // The owner gets the pose as it was sent, with the sender's id beside it; the stamped copy is
  // for the session.
  if (const auto handler = onPose) handler(from, *pose);
}

// The place where a single buffer is removed, so that _bufferedBytes stays the sum over _pending.
// The iterator is invalid afterwards, which is why loops fetch the next one beforehand.
void CoopRoomLink::dropBuffer(std::map<std::string, Pending>::iterator it) {
  _bufferedBytes -= std::min(_bufferedBytes, it->second.bytes);
  _pending.erase(it);
}

void CoopRoomLink::dropBuffersOf(const std::string& from) {
  const std::string prefix = from + ":";
  for (auto it = _pending.begin(); it != _pending.end();) {
    const auto next = std::next(it);
    if (it->first.compare(0, prefix.size(), prefix) == 0) dropBuffer(it);
    it = next;
  }
}

// Age counts from the last stored chunk, not from the first, so a slow frame survives as long as
// its chunks keep coming.
void CoopRoomLink::expireBuffers() {
  const std::int64_t now = _clock.elapsed();
  for (auto it = _pending.begin(); it != _pending.end();) {
    const auto next = std::next(it);
    if (now - it->second.touchedMs >= _options.chunkExpiryMs) dropBuffer(it);
    it = next;
  }
}

std::size_t CoopRoomLink::openFrames() const { return _pending.size(); }

void CoopRoomLink::send(const std::string& peerId, const Json& message) {
  if (_closed || peerId.empty()) return;
  _outbox[peerId].push_back(message);
  if (!_flushTimer.isActive()) _flushTimer.start();
}

void CoopRoomLink::sendPose(const std::string& peerId, const Json& pose) {
  if (!pose.is_object()) return;
  send(peerId, Json{{"t", "pose"}, {"pose", pose}});
}

void CoopRoomLink::flush() {
  _flushTimer.stop();
  if (_closed || _outbox.empty()) return;
  // The queue is taken out whole, so a message queued while this batch is being sent starts a new
  // one.
  auto outbox = std::move(_outbox);
  _outbox.clear();
  for (auto& [to, messages] : outbox) {
    // One frame per addressee: no peer ever receives what was meant for another.
    Json frame = Json::object();
    frame[to] = std::move(messages);
    const std::vector<std::string> pieces = splitUtf16Units(sim::wire::dumpWireJson(frame), kChunkUnits);
    if (pieces.size() > kMaxChunks) {
      qWarning().noquote() << "co-op frame too large for the relay; dropped";
      continue;
    }
    // The chunks of a frame share this id and the receiver groups them by it, so each frame needs
    // a new one.
    const std::int64_t id = ++_nextFrameId;
    const auto count = static_cast<std::int64_t>(pieces.size());
    for (std::int64_t i = 0; i < count; ++i) {
      _transport->send(sim::wire::dumpWireJson(Json{{"t", "coop_frames"},
                                                    {"id", id},
                                                    {"i", i},
                                                    {"n", count},
                                                    {"d", pieces[static_cast<std::size_t>(i)]},
                                                    {"to", to}}));
    }
  }
}

// Ends the room without calling onClosed. A second call does nothing.
void CoopRoomLink::close() {
  if (_closed) return;
  // What was queued still goes, then the relay hears the peer leave.
  flush();
  // Set after flush(), which sends nothing once closed, and before disconnect(), so that a closing
  // reported by the transport finds the room already closed.
  _closed = true;
  onFrame = nullptr;
  onPose = nullptr;
  onPeerJoined = nullptr;
  onPeerLeft = nullptr;
  onClosed = nullptr;
  _flushTimer.stop();
  _pingTimer.stop();
  _expiryTimer.stop();
  _pending.clear();
  _bufferedBytes = 0;
  if (_transport && _transport->isConnected()) {
    _transport->send(sim::wire::dumpWireJson(Json{{"t", "leave"}}));
    _transport->disconnect();
  }
}

void CoopRoomLink::closeFromRelay(const std::string& reason, bool hostLeft) {
  if (_closed) return;
  // Taken out first because close() empties onClosed, and the owner still has to hear the reason.
  auto closed = std::move(onClosed);
  onClosed = nullptr;
  close();
  // Last: the owner may drop this room from inside the handler.
  if (closed) closed(reason, hostLeft);
}

// Builds the opener the owner calls per room. Address and token are asked for at each call, so a
// later sign-in or changed address counts without a new opener.
CoopRoomOpener relayCoopRoomOpener(std::function<RelayAddress()> address,
                                   std::function<std::optional<std::string>()> token, CoopRoomLinkOptions options) {
  return [address = std::move(address), token = std::move(token), options](
             bool isHost, const std::string& playerName, const std::string&, const std::string& code,
             std::function<void(std::unique_ptr<CoopRoom>, std::optional<std::string>)> done) {
    const std::optional<std::string> signedIn = token ? token() : std::nullopt;
    if (!signedIn || signedIn->empty()) {
      return done(nullptr, std::string(kCoopSignInRefusal));
    }
    const RelayAddress at = address ? address() : RelayAddress{};
    // Captures by copy, because the caller's name and code references may be gone by the time the
    // connection is ready.
    connectRelayTransport(at, kRelayConnectTimeoutMs, [=](SimTransportResult connected) {
      if (!connected.transport) return done(nullptr, connected.error.toStdString());
      CoopRoomLink::open(std::move(connected.transport),
                         CoopRoomHello{.isHost = isHost, .room = code, .name = playerName, .token = *signedIn}, options,
                         [done](std::unique_ptr<CoopRoomLink> room, std::optional<std::string> error) {
                           done(std::move(room), std::move(error));
                         });
    });
  };
}

}  // namespace quill::client
