// The desktop's buses as Qt's accessibility bridge will meet them at the start:
// asked first, each within a time limit, so that one that takes the connection
// and never answers cannot keep the window from showing.
#pragma once

#include <chrono>
#include <string>

namespace ui::qt {

// What the bridge would wait on and what did not answer before `deadline`.
struct SilentBus {
    // Empty when everything answered, or failed at once (which Qt survives on
    // its own); otherwise the bus named for a person, e.g.
    // `the session bus "unix:path=/run/user/1000/bus"`.
    std::string name;
    // The session bus itself is silent: nothing of Qt's may wait on it.
    bool session = false;
    // The accessibility bridge would wait: it has to be left off.
    bool accessibility = false;
    // With accessibility on, the accessibility bus that answered, for the
    // bridge to take as it is instead of asking the registry again (which may
    // then name another); empty when the bridge has no bus to go to.
    std::string answering;
};

// Asks what the bridge asks as it starts, in its order: the session bus, then
// the accessibility bus named by AT_SPI_BUS_ADDRESS, or else the registry
// (org.a11y.Bus) whether accessibility is on and, when it is, the bus it
// names. Never waits past `deadline`.
SilentBus FindSilentBus(std::chrono::steady_clock::time_point deadline);

} // namespace ui::qt
