// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace shim {

// Starts a program (looked up along PATH when the name has no "/") with the given arguments, without a
// shell, and returns at once; the child is reaped in the background when it ends. False when the
// program cannot be started.
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments);

// Runs a program as StartProgram does and waits for it to end; its standard output and error go to the
// null device when `quiet`. The exit status, or -1 when it could not be started or did not exit.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments, bool quiet);

}  // namespace shim
