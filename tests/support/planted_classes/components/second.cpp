// The other half of the planted fault, and look-alikes that are not one.
namespace quill::client {
namespace {
struct Hidden {};
}  // namespace

struct Outer::Inner2 {};

const char* kText = "class Twice { int x; };";
const char* kRaw = R"(struct Twice {)";
// class Twice {
/* struct Twice { */

void walk() {
  struct Local {};
}

struct Twice final : Base {
  int count() const { return 1; }
};

}  // namespace quill::client
namespace quill::sim {
enum class Mode { c };
class Declared {};
}  // namespace quill::sim
