#pragma once
// A post-process takes over the drawing of a subtree for one frame: it gets
// the canvas, the size of the area and a step that draws the subtree, and
// decides how and how often that subtree reaches the canvas.
#include <functional>
#include <memory>

#include "engine/components/position_component.h"

namespace quill::engine {

class PostProcess {
 public:
  using SubtreeStep = std::function<void(Canvas&)>;
  // Told which post-process is drawing its subtree, then none when it is done.
  using ContextStep = std::function<void(PostProcess*)>;

  PostProcess();
  virtual ~PostProcess() = default;

  // The device pixel ratio when the post-process was made.
  [[nodiscard]] double pixelRatio() const { return _pixelRatio; }

  void render(Canvas& canvas, Vector2 size, const SubtreeStep& subtree, const ContextStep& context = {});
  // Draws the wrapped subtree between a save and a restore; only from inside
  // postProcess, any number of times.
  void renderSubtree(Canvas& canvas);

  virtual void postProcess(Vector2 size, Canvas& canvas) = 0;
  virtual void update(double /*dt*/) {}

 private:
  double _pixelRatio;
  const SubtreeStep* _subtree = nullptr;
  const ContextStep* _context = nullptr;
};

// Holds one post-process in the tree so that it gets its update every frame;
// the camera draws through it and never draws it as a component.
class PostProcessComponent : public PositionComponent {
 public:
  explicit PostProcessComponent(std::shared_ptr<PostProcess> postProcess);

  [[nodiscard]] PostProcess& postProcess() const { return *_postProcess; }

  Future<void> onLoad() override { return Future<void>::ready(); }
  void update(double dt) override { _postProcess->update(dt); }
  // The own size when it is not zero or there are no children, else the
  // bounding size of the positioned children.
  [[nodiscard]] const NotifyingVector2& size() override;
  void onChildrenChanged(Component& child, ChildrenChangeType type) override;
  void renderTree(Canvas& canvas) override;

 private:
  void _recalculateBoundingSize();

  std::shared_ptr<PostProcess> _postProcess;
  std::unique_ptr<NotifyingVector2> _boundingSizeOfChildren;
};

}  // namespace quill::engine
