#pragma once
// An Occultist's screen over the world: the crafted items in the satchel on
// the left, the known rites that fit the chosen one on the right in tabs by
// the land they come from, with a filter, the unique look its first rite
// gives it, the cost, the forge rules' refusal and the Infuse button, and
// the world's last answer under it. Everything it shows and does is the
// infusion state's; this draws it and forwards the clicks.
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/game/forge/forge_infuse_state.h"
#include "components/game/forge/forge_view_blocks.h"
#include "client/ui/shown_controls.h"
#include "components/game/hud/top_overlay_state.h"

namespace quill::client {

class OccultistScreenView final : public QWidget, public ShownControls {
 public:
  [[nodiscard]] std::vector<ShownControl> shownControls() const override;
  OccultistScreenView(ForgeInfuseState::Ports ports, const HighForgeOverlayStateManager& forge,
                      OccultistOverlayStateManager& occultist, TopOverlayStateManager& manager, QWidget* parent);
  ~OccultistScreenView() override;

  [[nodiscard]] ForgeInfuseState& state() { return *_state; }
  // Any keyed part ("forge-infuse-button", "forge-rite-8600", ...); empty when not shown.
  [[nodiscard]] QRectF keyRect(const std::string& key) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  struct Hit {
    QRectF rect;
    std::function<void()> tap;
  };
  struct Frame {
    QPainter* p = nullptr;
    std::vector<Hit> hits;
    std::map<std::string, QRectF> keys;
  };
  void build(Frame& f);

  std::unique_ptr<ForgeInfuseState> _state;
  OccultistOverlayStateManager& _occultist;
  TopOverlayStateManager& _manager;
  QPointer<QLineEdit> _filter;
  QTimer _poll;
  // The 200 ms turn of the tiles', the tabs' and the chips' fills.
  ForgeFillTweens _fills;
  double _itemScroll = 0;
  double _riteScroll = 0;
};

}  // namespace quill::client
