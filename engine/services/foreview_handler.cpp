// SPDX-License-Identifier: MIT
#include "engine/services/foreview_handler.h"

namespace QN50 {

bool TForeviewHandler::OnSetState(const char*, const char*) {
    return false;
}

}  // namespace QN50
