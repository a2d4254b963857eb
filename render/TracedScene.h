#pragma once
// A scene of instanced ray structures, as effects hold it (std::shared_ptr). Effects only pass it
// on to the door and the scopes; the back end that made it reaches its own side by a type test.

namespace orv {

class TracedScene {
public:
    virtual ~TracedScene() = default;
};

} // namespace orv
