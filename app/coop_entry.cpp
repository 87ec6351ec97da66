#include "app/online_flow.h"

#include "app/app_shell.h"
#include "components/game/map/floor_map_assets.h"
#include "imports/coop_world_content.h"
#include "net/friends_repository.h"
#include "net/net_session.h"
#include "save/coop_session.h"
#include "save/save_repository.h"

namespace quill::client {

std::unique_ptr<CoopSession> makeCoopSession(ClientShell& shell, CoopRoomOpener opener) {
  const std::string data = shell.dataFolder();
  auto content = [data]() -> std::shared_ptr<const sim::CoopWorldContent> {
    return std::make_shared<const sim::CoopWorldContent>(client::FloorMapAssets::loadWorldContent(data));
  };
  auto write = [&shell](const CharacterSave& save, std::function<void(std::optional<std::string>)> done) {
    shell.saves().upsertSave(save, [done](SaveError error) { done(error); });
  };
  return std::make_unique<CoopSession>(std::move(opener), std::move(content), std::move(write));
}

void installCoopEntry(ClientShell& shell, OnlineFlow& online, CoopSession& coop) {
  CoopSession* session = &coop;
  OnlineFlow* flow = &online;
  online.setCoopSession(session);
  shell.openCoopRoom = [session, flow](const CharacterSave& save, CoopRole role, const std::string& code,
                                       std::function<void(std::optional<std::string>)> done) {
    // A host's room is named by its own friend code, so a friend joins it
    // from the friends list; a typed code reads as a friend code does.
    std::string room = normalizeFriendCode(code);
    if (role == CoopRole::host) {
      flow->device().ensureLoaded();
      room = flow->device().myCode().value_or("");
    } else if (room.size() != 4) {
      if (done) done(std::string("Room code must be 4 letters"));
      return;
    }
    // The relay takes the account's token: the stored sign-in is read first.
    // One relay connection per player: presence gives way to the room.
    flow->presence().stop();
    netSession().whenRelayUrlReady([flow, session, save, role, room, done] {
      flow->account().ready([session, save, role, room, done](std::optional<AccountError>) {
        session->openRoom(save.name, "relay", role, room, done);
      });
    });
  };
  shell.enterCoopWorld = [flow, session](RootView& view, const CharacterSave& save, CoopRole role,
                                         std::function<void(std::optional<std::string>)> done) {
    flow->enterCoop(view, *session, save, role, std::move(done));
  };
}

}  // namespace quill::client
