#include "scenes/framework/FullscreenScene.h"

namespace zq {

// The scene pass's encoder interface is not part of the engine yet; until it is, a full-screen
// scene computes its block and draws nothing.
void drawFullscreenBlock(const orv::FinalDraw&, const std::shared_ptr<orv::Pipeline>&, const void*, size_t) {}

} // namespace zq
