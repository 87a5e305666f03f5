// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace shim {

// Starts a program (looked up along PATH when the name has no "/") with the given arguments, without a
// shell, and returns at once; the child is reaped in the background when it ends. False when the
// program cannot be started.
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace shim
