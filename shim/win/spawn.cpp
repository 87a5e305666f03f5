// SPDX-License-Identifier: MIT
#include "shim/win/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

// Starts other programs through posix_spawnp with this process's environment, each argument passed
// as a string of its own. StartProgram leaves the wait for the child to a detached thread, while
// RunProgram waits itself and returns the exit status.
extern char** environ;

namespace shim {

namespace {

// The pointers lead into the caller's strings, which must stay alive and unchanged until the spawn
// call returns. The null pointer at the end marks the end of the list.
std::vector<char*> Arguments(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.empty()) return false;
    std::vector<char*> argv = Arguments(program, arguments);
    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    // Nobody waits for a browser; a waiting thread keeps the ended child from lingering as a zombie.
    std::thread([child] {
        // The process id was captured by value, as this thread can outlive the call that made it.
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
    return true;
}

int RunProgram(const std::string& program, const std::vector<std::string>& arguments, bool quiet) {
    if (program.empty()) return -1;
    std::vector<char*> argv = Arguments(program, arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t child = 0;
    const int started = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    // A child ended by a signal has no exit status and gives -1.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace shim
