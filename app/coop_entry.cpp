#include "app/online_flow.h"

#include "app/app_shell.h"
#include "components/game/map/floor_map_assets.h"
#include "imports/coop_world_content.h"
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
    // The relay takes the account's token: the stored sign-in is read first.
    // One relay connection per player: presence gives way to the room.
    flow->presence().stop();
    netSession().whenRelayUrlReady([flow, session, save, role, code, done] {
      flow->account().ready([session, save, role, code, done](std::optional<AccountError>) {
        session->openRoom(save.name, "relay", role, code, done);
      });
    });
  };
  shell.enterCoopWorld = [flow, session](RootView& view, const CharacterSave& save, CoopRole role,
                                         std::function<void(std::optional<std::string>)> done) {
    flow->enterCoop(view, *session, save, role, std::move(done));
  };
}

}  // namespace quill::client
