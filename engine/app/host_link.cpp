// SPDX-License-Identifier: MIT
#include "engine/app/host_link.h"

#include "engine/app/platform.h"
#include "engine/base/log.h"
#include "shim/app/timer.h"

namespace QN50 {

// Ties the game's window to the host's: Embed reports a refusal in the log as well as by its
// result, and the cursor and capture calls look up the current platform and do nothing when there
// is none.
bool TPlatformHostLink::Embed(uintptr_t gameWindow) {
    if (m_link.Embed(static_cast<uint32_t>(gameWindow))) return true;
    Log("The game's window could not be put inside the host window.");
    return false;
}

uint32_t TPlatformHostLink::GetTickCount() {
    return shim::app::GetTickMilliseconds();
}

void TPlatformHostLink::ShowHostCursor(bool hostCursor) {
    TPlatform* platform = TPlatform::Instance();
    if (!platform) return;
    if (hostCursor) {
        platform->ShowCursor(false);
        shim::host::ShowArrowCursor();
    } else {
        // The game's cursor is applied again before it is made visible.
        platform->GetData()->ReapplyCursor();
        platform->ShowCursor(true);
    }
}

void TPlatformHostLink::ReleaseMouseCapture() {
    if (TPlatform* platform = TPlatform::Instance())
        shim::host::ReleaseMouseCapture(static_cast<uint32_t>(platform->GetData()->GetFramework().GetWindow()));
}

}  // namespace QN50
