// SPDX-License-Identifier: MIT
#include "shim/win/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shim {

namespace {

// The new contents are written beside the file under its name, this mark and mkstemp's six letters.
constexpr const char* kTemporaryMark = ".tmp-";
constexpr int kNewFileMode = 0644;

std::atomic<int> g_faultStep{static_cast<int>(TSaveStep::kNone)};
std::atomic<int> g_faultCode{0};

// The errno a test has the step fail with, or 0.
int FaultAt(TSaveStep step) {
    return g_faultStep.load() == static_cast<int>(step) ? g_faultCode.load() : 0;
}

// A writer killed between making its temporary file and renaming it leaves the file behind; one not
// touched for a while belongs to no live writer.
void RemoveStaleTemporaries(const std::string& path) {
    constexpr auto kStaleAfter = std::chrono::seconds(30);
    const std::filesystem::path file(path);
    const std::string prefix = file.filename().string() + kTemporaryMark;
    std::error_code error;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& entry :
         std::filesystem::directory_iterator(file.parent_path().empty() ? "." : file.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                         [](unsigned char c) { return std::isalnum(c) != 0; })) {
            continue;
        }
        std::error_code statError;
        if (!entry.is_regular_file(statError)) continue;
        const auto written = entry.last_write_time(statError);
        if (statError || now - written < kStaleAfter) continue;
        std::filesystem::remove(entry.path(), statError);
    }
}

// Writes every byte; false with errno set when a write fails.
bool WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    if (const int fault = FaultAt(TSaveStep::kWrite); fault != 0 && !bytes.empty()) {
        // A disk that fills up takes what fits, then refuses the rest.
        const size_t part = bytes.size() / 2;
        while (done < part) {
            const ssize_t n = write(fd, bytes.data() + done, part - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        errno = fault;
        return false;
    }
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Makes the rename itself last through a power cut. A folder that cannot be flushed (some file systems
// refuse it) changes nothing for the contents, which are on the disk already.
void SyncFolder(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

std::string TSaveError::Text() const {
    const char* what = "";
    switch (step) {
        case TSaveStep::kNone:
            return std::string();
        case TSaveStep::kCreate:
            what = "making the temporary file";
            break;
        case TSaveStep::kWrite:
            what = "writing the temporary file";
            break;
        case TSaveStep::kSync:
            what = "flushing the temporary file to the disk";
            break;
        case TSaveStep::kClose:
            what = "closing the temporary file";
            break;
        case TSaveStep::kRename:
            what = "putting the temporary file in the file's place";
            break;
    }
    std::string text = std::strerror(code);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text + " (" + what + ")";
}

TSaveError SaveFileAtomically(const std::string& path, std::string_view bytes, int mode) {
    RemoveStaleTemporaries(path);
    TSaveError result;
    auto fail = [&result](TSaveStep step, int code) {
        if (!result.Failed()) result = TSaveError{step, code != 0 ? code : EIO};
    };

    if (const int fault = FaultAt(TSaveStep::kCreate); fault != 0) {
        fail(TSaveStep::kCreate, fault);
        return result;
    }
    std::string temp = path + kTemporaryMark + "XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        fail(TSaveStep::kCreate, errno);
        return result;
    }
    struct stat old;
    unsigned bits = kNewFileMode;
    if (mode >= 0) {
        bits = static_cast<unsigned>(mode);
    } else if (stat(path.c_str(), &old) == 0) {
        bits = old.st_mode & 07777;
    }
    if (fchmod(fd, static_cast<mode_t>(bits)) != 0) fail(TSaveStep::kCreate, errno);

    if (!result.Failed() && !WriteAll(fd, bytes)) fail(TSaveStep::kWrite, errno);
    // A disk that is full only shows when the bytes reach it: at the flush, or at the close.
    if (!result.Failed()) {
        const int fault = FaultAt(TSaveStep::kSync);
        if (fsync(fd) != 0 || fault != 0) fail(TSaveStep::kSync, fault != 0 ? fault : errno);
    }
    const int closed = close(fd);
    const int closeError = errno;
    if (!result.Failed()) {
        const int fault = FaultAt(TSaveStep::kClose);
        if (closed != 0 || fault != 0) fail(TSaveStep::kClose, fault != 0 ? fault : closeError);
    }
    if (!result.Failed()) {
        const int fault = FaultAt(TSaveStep::kRename);
        if (fault != 0) {
            fail(TSaveStep::kRename, fault);
        } else if (std::rename(temp.c_str(), path.c_str()) != 0) {
            fail(TSaveStep::kRename, errno);
        }
    }
    if (result.Failed()) {
        unlink(temp.c_str());
        return result;
    }
    SyncFolder(path);
    return result;
}

void SetSaveFault(TSaveStep step, int code) {
    g_faultCode.store(code);
    g_faultStep.store(static_cast<int>(step));
}

bool FirstSaveFailure(const std::string& path) {
    static std::mutex mutex;
    static std::set<std::string>* told = new std::set<std::string>;
    std::lock_guard<std::mutex> lock(mutex);
    return told->insert(path).second;
}

}  // namespace shim
