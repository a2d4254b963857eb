#pragma once
// The encoder of one render pass. Both encoders, the recorded scope a scene gets from the per-frame
// door and the live encoder a frame makes for each render pass, are pass scopes; every operation is
// declared on `EncodeScope`, so that code holding an `EncodeScope&` of a live pass reaches them,
// and the recorded scope's replay finds the pass-scope side with a type test
// (`dynamic_cast<PassScope*>`), replaying nothing when there is none. One thread, no lock.

#include "render/EncodeScope.h"

namespace orv {

class PassScope : public EncodeScope {
public:
    ~PassScope() override = default;
};

} // namespace orv
