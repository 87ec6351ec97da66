// What becomes of a line the player typed: said, yelled or whispered to
// whom, refused with which line, or answered as a command; and the lines the
// world's refusals leave in the log.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/game/hud/chat_state.h"
#include "sim/protocol/messages_party.h"
#include "sim/protocol/messages_session.h"
#include "sim/protocol/sim_message.h"

namespace quill::client {
namespace {

// One call of the submitChat port. The defaulted comparison lets a test check channel, text and
// target in one go; target is empty for anything but a whisper.
struct Sent {
  std::string channel;
  std::string text;
  std::optional<std::string> target;
  bool operator==(const Sent&) const = default;
};

// A chat wired to a world that records what it was sent.
struct Fixture {
  ChatState chat;
  std::vector<Sent> sent;
  // Holds intents from three ports: submitIntent, partyInvite and partyDecline. Sharing one list
  // keeps the order in which they were made across the ports.
  std::vector<sim::SimIntent> intents;
  std::vector<std::string> bubbles;
  std::vector<std::string> peers;  // the session's players
  // The ports read these four flags at the moment of each call, so a test can change one between
  // two lines and the chat sees the new value.
  bool connected = true;
  bool runsSimulation = false;
  bool worldReady = true;
  bool canSubmit = true;
  // The two pending callbacks are kept and not run. The test calls them itself, and can so look at
  // the chat both before and after the answer arrives.
  std::function<void()> pendingRoleCheck;
  std::function<void(std::string)> pendingExplanation;

  // Online means connected with the simulation elsewhere; offline means no session and the
  // simulation in this program. The ports capture this, so a copied or moved fixture would still
  // have ports that write to the first one.
  explicit Fixture(bool online = true) : connected(online), runsSimulation(!online) {
    ChatSendPorts ports;
    ports.localActorId = [] { return std::string("actor-7"); };
    ports.senderName = [] { return std::string("Ada"); };
    ports.senderFloor = [] { return std::int64_t{100}; };
    ports.sessionConnected = [this] { return connected; };
    ports.runsSimulation = [this] { return runsSimulation; };
    ports.worldReady = [this] { return worldReady; };
    ports.canSubmitNow = [this] { return canSubmit; };
    ports.submitChat = [this](const std::string& c, const std::string& t, const std::optional<std::string>& to) {
      sent.push_back({c, t, to});
    };
    ports.submitIntent = [this](const sim::SimIntent& i) { intents.push_back(i); };
    ports.sessionNames = [this] { return peers; };
    // Compares without regard to case and returns the name as spelled in peers: "mary ann" gives
    // "Mary Ann". Both names are copied because lowering changes them in place, and the cast to
    // unsigned char is needed because tolower is undefined for negative values. No match gives
    // nullopt.
    ports.resolvePeerName = [this](std::string_view name) -> std::optional<std::string> {
      for (const std::string& p : peers) {
        std::string a(p), b(name);
        for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (a == b) return p;
      }
      return std::nullopt;
    };
    ports.showLocalBubble = [this](ChatChannelType, const std::string& t) { bubbles.push_back(t); };
    ports.partyInvite = [this](const std::string& n) { intents.emplace_back(sim::InvitePartyIntent{"actor-7", {}, n}); };
    ports.partyDecline = [this] { intents.emplace_back(sim::DeclinePartyInviteIntent{"actor-7"}); };
    ports.ensureAdminRoleLoaded = [this](std::function<void()> done) { pendingRoleCheck = std::move(done); };
    ports.explainAdminRefusal = [this](std::function<void(std::string)> done) { pendingExplanation = std::move(done); };
    chat.setSendPorts(std::move(ports));
  }

  // Filters the log by channel and keeps its order, so back() on the result is the newest answer
  // the chat gave the player.
  [[nodiscard]] std::vector<std::string> systemLines() const {
    std::vector<std::string> out;
    for (const auto& line : chat.lines()) {
      if (line.channel == ChatChannelType::system) out.push_back(line.text);
    }
    return out;
  }
  [[nodiscard]] std::size_t logged() const { return chat.lines().size(); }
};

TEST(ChatSend, LinesAreParsedByTheirPrefixAsTyped) {
  ChatState chat;
  struct Case {
    const char* line;
    ChatSendInput want;
  };
  // The prefix comes off first and the rest is trimmed at both ends: "/y  over here " becomes a
  // yell of "over here". A whisper with a name but no message still parses as a whisper, with
  // empty text; refusing it is left to the sending step.
  const Case cases[] = {
      {"  hello  ", {ChatChannelType::say, "hello", std::nullopt}},
      {"", {ChatChannelType::say, "", std::nullopt}},
      {"/y  over here ", {ChatChannelType::yell, "over here", std::nullopt}},
      {"/yell run", {ChatChannelType::yell, "run", std::nullopt}},
      {"/w Bob hi there", {ChatChannelType::whisper, "hi there", "Bob"}},
      {"/whisper Bob", {ChatChannelType::whisper, "", "Bob"}},
      // Prefixes are matched case and all; a lone prefix is said as typed.
      {"/Y hi", {ChatChannelType::say, "/Y hi", std::nullopt}},
      {"/y", {ChatChannelType::say, "/y", std::nullopt}},
      {"/w", {ChatChannelType::say, "/w", std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(chat.parseInput(c.line), c.want) << c.line;
}

TEST(ChatSend, AWhisperedNameEndsWhereTheLongestKnownNameDoes) {
  struct Case {
    const char* rest;
    std::vector<std::string> candidates;
    std::pair<std::string, std::string> want;
  };
  // In the first case both "Al" and "Al Bundy" fit, and taking the shorter would send "bundy hey"
  // to the wrong player. With no candidates the name is the first word, so "Mary Ann hello" splits
  // after "Mary". Quotes set the end of the name themselves, whatever the candidates are. A
  // matched name comes back in the candidate's spelling, as "BOB" does as "Bob".
  const Case cases[] = {
      {"al bundy hey", {"Al", "Al Bundy"}, {"Al Bundy", "hey"}},
      {"Mary Ann hello", {"Mary Ann"}, {"Mary Ann", "hello"}},
      {"Mary Ann hello", {}, {"Mary", "Ann hello"}},
      {"\"Mary Ann\" hello", {"Mary"}, {"Mary Ann", "hello"}},
      {"bob", {}, {"bob", ""}},
      {"BOB", {"Bob"}, {"Bob", ""}},
      // A later spelling of the same name is the form kept.
      {"anna hi", {"anna", " Anna "}, {"Anna", "hi"}},
      // A name the rest only starts with, without a space after it, is no match.
      {"Alfred hi", {"Al"}, {"Alfred", "hi"}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitWhisperRest(c.rest, c.candidates), c.want) << c.rest;
}

TEST(ChatSend, ASayOrYellIsLoggedBubbledAndSentAndTooLongALineIsNot) {
  Fixture f;
  // One say line has three effects, each checked below: it is sent to the world, shown as a bubble
  // and written to the log with the sender's name and floor.
  f.chat.sendRaw("hello all");
  ASSERT_EQ(f.sent.size(), 1u);
  EXPECT_EQ(f.sent[0], (Sent{"say", "hello all", std::nullopt}));
  EXPECT_EQ(f.bubbles, std::vector<std::string>{"hello all"});
  ASSERT_EQ(f.logged(), 1u);
  EXPECT_EQ(ChatState::formattedLine(f.chat.lines().back()), "Ada says: hello all");
  EXPECT_EQ(f.chat.lines().back().floorId, 100);

  // One character over the limit. The only trace is a system line; the count of sent lines stays
  // at one.
  f.chat.sendRaw(std::string(256, 'a'));
  EXPECT_EQ(f.systemLines(), std::vector<std::string>{"Message too long (max 255 characters)."});
  EXPECT_EQ(f.sent.size(), 1u);

  // 255 characters go, and a character outside the basic plane counts twice.
  f.chat.sendRaw("/y " + std::string(255, 'b'));
  // The limit applies to the message without its prefix: the typed line is 258 characters long,
  // but the 255 after "/y " are allowed.
  ASSERT_EQ(f.sent.size(), 2u);
  EXPECT_EQ(f.sent[1].channel, "yell");
  // 254 letters plus one character that counts as two make 256, one too many, so the count of sent
  // lines does not move.
  f.chat.sendRaw(std::string(254, 'c') + "\xF0\x9F\x94\xA5");
  EXPECT_EQ(f.sent.size(), 2u);

  // Only blanks, which trim to nothing, so there is no message to send.
  f.chat.sendRaw("   ");
  EXPECT_EQ(f.sent.size(), 2u);
}

TEST(ChatSend, WhispersNeedANameASessionAndAnUnblockedPlayer) {
  Fixture online;
  // A name without a message is answered with the usage line and not sent, which is why the next
  // whisper is the first entry in sent.
  online.chat.sendRaw("/w Bob");
  EXPECT_EQ(online.systemLines().back(), "Whisper usage: /w PlayerName message");
  // Online, a name nobody here has goes to the server, which finds the player.
  online.chat.sendRaw("/w Zed are you there");
  ASSERT_EQ(online.sent.size(), 1u);
  EXPECT_EQ(online.sent[0], (Sent{"whisper", "are you there", "Zed"}));
  // A player of the session is named in the stored form.
  online.peers = {"Mary Ann"};
  // The session's names serve as candidates, so the name is not cut after "mary", and the target
  // goes out as "Mary Ann".
  online.chat.sendRaw("/w mary ann hi");
  ASSERT_EQ(online.sent.size(), 2u);
  EXPECT_EQ(online.sent[1], (Sent{"whisper", "hi", "Mary Ann"}));
  // The block list is given in lower case and the whisper is typed with capitals; the block must
  // hold all the same, and nothing more is sent.
  online.chat.safety().replaceBlocked({"mary ann"});
  online.chat.sendRaw("/w Mary Ann hi again");
  EXPECT_EQ(online.systemLines().back(), "You have blocked that player.");
  EXPECT_EQ(online.sent.size(), 2u);
  // A whisper is logged when the world names who took it, never before.
  for (const auto& line : online.chat.lines()) EXPECT_NE(line.channel, ChatChannelType::whisper);

  Fixture offline(false);
  // With no server to ask, a name that is not among the session's players is refused on the spot.
  // Once Zed is a player the name is found, and the next refusal is the missing online session, so
  // the name is checked first.
  offline.chat.sendRaw("/w Zed hi");
  EXPECT_EQ(offline.systemLines().back(), "Player \"Zed\" not found.");
  offline.peers = {"Zed"};
  offline.chat.sendRaw("/w Zed hi");
  EXPECT_EQ(offline.systemLines().back(), "Whispers require an online session.");
  EXPECT_TRUE(offline.sent.empty());
}

TEST(ChatSend, ASelectedPrivateTabTurnsASayLineIntoAWhisperButNotAYell) {
  Fixture f;
  // The whisper from Anna comes before the selection, so there is a private conversation with that
  // name to select.
  f.chat.receive(ChatChannelType::whisper, "psst", "Anna");
  f.chat.selectPrivateChat("Anna");
  f.chat.sendRaw("hello");
  // Only a plain line follows the selected tab. A typed prefix states the channel outright and
  // wins over the tab.
  f.chat.sendRaw("/y hello");
  ASSERT_EQ(f.sent.size(), 2u);
  EXPECT_EQ(f.sent[0], (Sent{"whisper", "hello", "Anna"}));
  EXPECT_EQ(f.sent[1], (Sent{"yell", "hello", std::nullopt}));
  // The tab's name is a candidate, so a name of two words is found from it.
  f.chat.receive(ChatChannelType::whisper, "hi", "Al Bundy");
  // The list of peers is empty here, so the two-word name can come only from the whisper received
  // before; without it the split would be "al" and "bundy hey". Anna's tab is still selected, yet
  // the typed name decides the target.
  f.chat.sendRaw("/w al bundy hey");
  ASSERT_EQ(f.sent.size(), 3u);
  EXPECT_EQ(f.sent[2], (Sent{"whisper", "hey", "Al Bundy"}));
}

TEST(ChatSend, CommandsAreAnsweredAndNeverSaidAloud) {
  Fixture f;
  // Both spellings of the invitation give the same answer and the same intent. "/deny" makes an
  // intent but no line, hence two system lines against three intents.
  f.chat.sendRaw("/party invite Anna");
  f.chat.sendRaw("/invite Anna");
  f.chat.sendRaw("/deny");
  EXPECT_EQ(f.systemLines(),
            (std::vector<std::string>{"Invited Anna to your party.", "Invited Anna to your party."}));
  ASSERT_EQ(f.intents.size(), 3u);
  EXPECT_EQ(f.intents[0], sim::SimIntent(sim::InvitePartyIntent{"actor-7", {}, "Anna"}));
  EXPECT_EQ(f.intents[2], sim::SimIntent(sim::DeclinePartyInviteIntent{"actor-7"}));

  // A server's world judges an administrator command: it goes out as a say line.
  f.chat.sendRaw("/item 5");
  ASSERT_EQ(f.sent.size(), 1u);
  EXPECT_EQ(f.sent[0], (Sent{"say", "/item 5", std::nullopt}));
  f.canSubmit = false;
  f.chat.sendRaw("/item 5");
  EXPECT_EQ(f.systemLines().back(), "Not connected to the server. Try again once you are back in the world.");
  // canSubmit is still false here, so both refusals apply and the one about entering the world
  // takes precedence.
  f.worldReady = false;
  f.chat.sendRaw("/item 5");
  EXPECT_EQ(f.systemLines().back(), "Enter the world first, then try again.");
  EXPECT_EQ(f.sent.size(), 1u);
  // Nothing in this sequence may look like speech: the command sent as a say line makes no bubble
  // and no say entry in the log.
  EXPECT_TRUE(f.bubbles.empty());
  for (const auto& line : f.chat.lines()) EXPECT_EQ(line.channel, ChatChannelType::system) << line.text;

  // This program's own world waits for the role check, and sends whatever it answers.
  Fixture solo(false);
  // With the simulation in this program, the chat first asks for the role and hands over a
  // callback that will send the line. Until the callback runs, sent stays empty.
  solo.chat.sendRaw("/levelup 3");
  EXPECT_TRUE(solo.sent.empty());
  ASSERT_TRUE(solo.pendingRoleCheck);
  // The callback takes no argument, so no verdict reaches the chat through it; the line goes out
  // with its text unchanged once the check is over.
  solo.pendingRoleCheck();
  ASSERT_EQ(solo.sent.size(), 1u);
  EXPECT_EQ(solo.sent[0].text, "/levelup 3");
  // Bots spawn in one's own world without a server.
  solo.chat.sendRaw("/despawn");
  EXPECT_EQ(solo.systemLines().back(), "Despawned your virtual players");
  ASSERT_EQ(solo.intents.size(), 1u);
}

TEST(ChatSend, TheWorldsRefusalsBecomeLinesForTheLocalPlayerOnly) {
  Fixture f;
  struct Case {
    const char* reason;
    std::optional<std::string> line;
  };
  // A reason maps to the line shown to the player. No value means that nothing is shown, as for
  // "empty", and a reason the table does not know falls back to "Chat was not delivered." instead
  // of silence.
  const Case cases[] = {
      {"unknown_player", "Player not found."},
      {"too_long", "Message too long (max 255 characters)."},
      {"empty", std::nullopt},
      {"admin_tp_usage", "Usage: /tp <X> <Y> <Z>"},
      {"admin_item_usage",
       "Usage: /item <ID or 'NAME'> [AMOUNT] [ELEMENT], amount 1 to 10000, element one of blood, fire, ice, "
       "lightning, earth, death"},
      {"admin_forgekit_usage", "Usage: /forgekit <TIER 1-8>, or one of runes, materials, essences, minerals, shards"},
      {"virtual_player_too_many", "You already have the maximum number of bots spawned."},
      {"virtual_player_not_allowed", "Only the server's administrators can spawn bots here."},
      {"something_new", "Chat was not delivered."},
  };
  for (const Case& c : cases) EXPECT_EQ(chatRejectionLine(c.reason), c.line) << c.reason;

  // Two rejections that must stay quiet for different reasons: the first is for another actor, the
  // second is for the local one but has a reason without a line.
  f.chat.applyChatRejected(sim::ChatRejectedEvent{"actor-9", "unknown_player"});
  f.chat.applyChatRejected(sim::ChatRejectedEvent{"actor-7", "empty"});
  EXPECT_TRUE(f.systemLines().empty());
  // The id "local" is taken as the local player as well, beside the "actor-7" that the
  // localActorId port gives.
  f.chat.applyChatRejected(sim::ChatRejectedEvent{"local", "unknown_player"});
  EXPECT_EQ(f.systemLines(), std::vector<std::string>{"Player not found."});

  // "admin_only" is followed by the account service's reason once it answers.
  f.chat.applyChatRejected(sim::ChatRejectedEvent{"actor-7", "admin_only"});
  // The general line is there at once. The explanation is asked for at the same time through
  // explainAdminRefusal and is added as a further line when its callback runs, so a slow answer
  // does not hold up the first one.
  EXPECT_EQ(f.systemLines().back(), "That command requires an admin account.");
  ASSERT_TRUE(f.pendingExplanation);
  f.pendingExplanation("The account service has ada as a player, not an admin.");
  EXPECT_EQ(f.systemLines().back(), "The account service has ada as a player, not an admin.");
}

TEST(ChatSend, TheHintSaysWhomTheLineGoesToAndEachKindOfLineHasItsColour) {
  ChatState chat;
  // The second argument chooses between the solo hint and the one that lists the prefixes, as long
  // as no private tab is selected.
  EXPECT_EQ(chatHint(chat, false).text, "Say… (solo)");
  EXPECT_EQ(chatHint(chat, true).text, "Say…  /y yell  /w Name  /invite Name");
  chat.receive(ChatChannelType::whisper, "psst", "Anna");
  chat.selectPrivateChat("Anna");
  const ChatHint hint = chatHint(chat, true);
  // The text keeps its {pm} mark and the name travels apart in privateName; a caller has to put
  // the two together.
  EXPECT_EQ(hint.text, "Message {pm}…");
  EXPECT_EQ(hint.privateName, "Anna");

  struct Case {
    ChatChannelType channel;
    bool outgoing;
    std::uint32_t argb;
  };
  // Whisper appears twice because its colour depends on the direction: received and sent whispers
  // must stay distinguishable.
  for (const Case& c : {Case{ChatChannelType::say, true, 0xFFE8C872}, Case{ChatChannelType::yell, false, 0xFFE87878},
                        Case{ChatChannelType::whisper, false, 0xFFD4A0FF},
                        Case{ChatChannelType::whisper, true, 0xFFA8C8FF},
                        Case{ChatChannelType::system, false, 0xFF9A9080}}) {
    ChatState::Line line;
    line.channel = c.channel;
    line.outgoing = c.outgoing;
    EXPECT_EQ(chatLineArgb(line), c.argb) << chatChannelName(c.channel) << c.outgoing;
  }
}

TEST(ChatSend, ARoleCheckThatAnswersAfterTheChatIsGoneSendsNothing) {
  // Both late and sent live outside the block, so the callback can be run after the chat is
  // destroyed, and a line it sent would still be recorded.
  std::function<void()> late;
  std::vector<std::string> sent;
  {
    ChatState chat;
    ChatSendPorts ports;
    // A ready world that runs in this program is what leads an administrator command to the role
    // check, as with "/levelup 3" above.
    ports.worldReady = [] { return true; };
    ports.runsSimulation = [] { return true; };
    ports.submitChat = [&sent](const std::string&, const std::string& text, const std::optional<std::string>&) {
      sent.push_back(text);
    };
    ports.ensureAdminRoleLoaded = [&late](std::function<void()> done) { late = std::move(done); };
    chat.setSendPorts(std::move(ports));
    chat.sendRaw("/time day");
  }
  // Shows that the check was really asked for. Without it an empty callback would throw when
  // called, and the test would say nothing about a late answer.
  ASSERT_TRUE(late);
  // The chat no longer exists at this point, so the callback has to notice that by itself and
  // return without touching it.
  late();
  EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace quill::client
