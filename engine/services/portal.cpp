// SPDX-License-Identifier: MIT
#include "engine/services/portal.h"

namespace QN50 {

namespace {

bool g_mirvo = false;
bool g_vantor = false;

}  // namespace

void InstallMirvoHandler() {
    g_mirvo = true;
}

void InstallVantorHandler() {
    g_vantor = true;
}

void InstallOsskenHandler() {}

bool IsMirvoEdition() {
    return g_mirvo;
}

bool IsVantorEdition() {
    return g_vantor;
}

uint32_t GetHostPausedTime() {
    return 0;
}

}  // namespace QN50
