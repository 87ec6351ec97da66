/*
 * Lets a post-process draw a component's subtree through callbacks that are borrowed only while
 * render runs. PostProcessComponent hands over its size and a drawing step, and renderSubtree
 * calls that step back from inside postProcess. With a zero size of its own, the component uses
 * the box around its positioned children, recomputed when the children change.
 */
#include "engine/post_process/post_process.h"

#include <stdexcept>

#include "engine/game/quarry.h"
#include "engine/rendering/canvas.h"

namespace quill::engine {

PostProcess::PostProcess() : _pixelRatio(Quarry::devicePixelRatio()) {}

void PostProcess::render(Canvas& canvas, Vector2 size, const SubtreeStep& subtree, const ContextStep& context) {
  // Clears the borrowed pointers even when postProcess throws; they point at the caller's
  // arguments, which may not outlive the call.
  struct Stored {
    PostProcess& self;
    ~Stored() {
      self._subtree = nullptr;
      self._context = nullptr;
    }
  } stored{*this};
  _subtree = &subtree;
  // Calling an empty std::function throws, so an empty context is kept as null and skipped.
  _context = context ? &context : nullptr;
  CanvasSave save(canvas);
  postProcess(size, canvas);
}

void PostProcess::renderSubtree(Canvas& canvas) {
  if (_subtree == nullptr) throw std::logic_error("PostProcess::renderSubtree called outside render");
  CanvasSave save(canvas);
  if (_context != nullptr) (*_context)(this);
  (*_subtree)(canvas);
  if (_context != nullptr) (*_context)(nullptr);
}

PostProcessComponent::PostProcessComponent(std::shared_ptr<PostProcess> postProcess)
    : _postProcess(std::move(postProcess)) {
  if (!_postProcess) throw std::invalid_argument("PostProcessComponent needs a post-process");
}

const NotifyingVector2& PostProcessComponent::size() {
  if (!sizeVector().value().isZero() || !hasChildren()) return sizeVector();
  if (!_boundingSizeOfChildren) _recalculateBoundingSize();
  return *_boundingSizeOfChildren;
}

void PostProcessComponent::onChildrenChanged(Component&, ChildrenChangeType) {
  _recalculateBoundingSize();
}

void PostProcessComponent::_recalculateBoundingSize() {
  if (!_boundingSizeOfChildren) _boundingSizeOfChildren = std::make_unique<NotifyingVector2>();
  bool any = false;
  Rect box;
  if (ComponentSet* set = childrenOrNull()) {
    for (std::size_t i = 0; i < set->size(); ++i) {
      auto* child = dynamic_cast<PositionComponent*>(set->at(i).get());
      if (child == nullptr) continue;
      const Rect r = child->toRect();
      // The first child's box is taken as it is; merging it with the default box would pull in the
      // origin, so a 5 by 5 box at (10,10) would measure 15 by 15.
      box = any ? box.expandToInclude(r) : r;
      any = true;
    }
  }
  if (!any) {
    _boundingSizeOfChildren->setZero();
    return;
  }
  _boundingSizeOfChildren->setValues(box.width(), box.height());
}

void PostProcessComponent::renderTree(Canvas& canvas) {
  decorator().apply(
      [this](Canvas& c) {
        const Vector2 s = size();
        _postProcess->render(c, s, [this](Canvas& inner) { renderTreeWithoutDecorator(inner); });
      },
      canvas);
}

}  // namespace quill::engine
