// quill_sim is the union of the simulation areas; this unit only gives the
// static library an object of its own so every toolchain accepts it.
namespace quill::sim {
const char* simulationLibraryName() { return "quill_sim"; }
}  // namespace quill::sim
