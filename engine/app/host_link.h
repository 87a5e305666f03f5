// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "engine/services/portal.h"
#include "shim/host/host_link.h"

namespace QN50 {

// The portal bridge's link to the host window of "-wnd=": messages over the display, the tick counter,
// and the cursor and mouse of the game's window. The game's window is embedded in the host's once it
// exists (Embed). Main thread only.
class TPlatformHostLink : public TPortalHostLink {
public:
    // Connects to the display for the host window; false without one.
    bool Open(uint32_t hostWindow) { return m_link.Open(hostWindow); }
    // Puts the game's window inside the host's; false when it could not.
    bool Embed(uintptr_t gameWindow);

    void Post(uint32_t wParam, uint32_t lParam) override { m_link.Post(wParam, lParam); }
    uint32_t GetTickCount() override;
    void ShowHostCursor(bool hostCursor) override;
    void ReleaseMouseCapture() override;

private:
    shim::host::HostLink m_link;
};

}  // namespace QN50
