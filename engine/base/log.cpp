// SPDX-License-Identifier: MIT
#include "engine/base/log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/base/format.h"
#include "engine/base/settings.h"
#include "shim/win/folders.h"
#include "shim/win/locale_info.h"

namespace QN50 {

namespace {

// Both limits are byte offsets in the file. The limit is tested before a line is written, so a
// line that starts at 102400 or just below may run past it.
constexpr long kWrapLimit = 102400;
constexpr long kWrapTarget = 51200;
// The banner ends in line feeds, so the first line after a wrap starts on a line of its own.
const char kWrapBanner[] = "\n\n\n\n ****************** LOG WRAP AROUND ******************\n\n\n\n";

// Lines from different threads would otherwise be written at the same stale position and overwrite each
// other; the lock also guards the path and the position.
std::mutex g_logMutex;
// An empty path is the switch that keeps Log from doing anything; there is no separate flag.
TString g_logPath;
// Offset at which the next line starts. It has to outlive each call because the file is closed
// between lines, and it is a long to match fseek and ftell.
long g_writePosition = 0;
// Set by a failed write: nothing more is written until the log is started again, so that a full disk
// leaves the lines written so far and no gap after them.
bool g_writeFailed = false;

}  // namespace

// Position and failure flag are reset before the folder is looked at, so a new call also revives a
// log that a failed write had stopped.
void InitLog(const TString& folder) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_writePosition = 0;
    g_writeFailed = false;
    if (folder.IsEmpty()) {
        g_logPath = TString();
        return;
    }
    // Mode 0700 gives access to the owner only. The result is not checked: a folder that cannot be
    // used shows up later, when Log fails to open the file.
    shim::CreateFolder(folder.CStr(), 0700);
    g_logPath = folder + "/logfile.txt";
    // Log opens an existing file without truncating it, so the tail of a longer old log would
    // otherwise remain behind the new lines.
    std::remove(g_logPath.CStr());
}

// Hands out a copy made under the lock, since InitLog may replace the path from another thread.
TString GetLogPath() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    return g_logPath;
}

// The mutex is held for the whole call and is not recursive, so nothing called from here may
// itself log.
void Log(const TString& message) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (g_logPath.IsEmpty() || g_writeFailed) return;

    // "r+" keeps the contents and lets the position be chosen; append mode would force each write
    // to the end and defeat the wrap. "w" creates the file for the first line after InitLog. If
    // both fail, only this line is lost and the next call tries again.
    FILE* file = std::fopen(g_logPath.CStr(), "r+");
    if (!file) file = std::fopen(g_logPath.CStr(), "w");
    if (!file) return;

    // ctime's form ("Wed Jun 30 21:49:08 1993"), fixed by the C library whatever the locale.
    std::string stamp = shim::LocalTimeText();
    // The line feed that ends ctime's form would split the entry in two.
    if (!stamp.empty() && stamp.back() == '\n') stamp.pop_back();

    // A position of 102400 still writes in place, while 102401 goes back to 51200. Bytes 0 to
    // 51199 are not touched by a wrap, so the start of the run stays readable.
    if (g_writePosition <= kWrapLimit) {
        std::fseek(file, g_writePosition, SEEK_SET);
    } else {
        std::fseek(file, kWrapTarget, SEEK_SET);
        g_writePosition = kWrapTarget;
        std::fwrite(kWrapBanner, 1, sizeof(kWrapBanner) - 1, file);
    }
    std::fputs(stamp.c_str(), file);
    std::fputs(": ", file);
    // Written by length and not as a format, so percent signs in the message are plain text.
    std::fwrite(message.CStr(), 1, static_cast<size_t>(message.ByteLength()), file);
    std::fputc('\n', file);
    // Writes are buffered, so a full disk may show only at the flush. errno is saved next because
    // ftell and fclose can change it.
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    const int error = errno;
    const long position = std::ftell(file);
    const bool closed = std::fclose(file) == 0;
    // Closing can also report a write error, so both results must be good before the position
    // moves on. A negative ftell result leaves the old position, which keeps the offset valid for
    // fseek.
    if (flushed && closed) {
        if (position >= 0) g_writePosition = position;
        return;
    }
    // The next line would be written where this one should have ended, past what reached the disk.
    g_writeFailed = true;
    // Goes straight to standard error: TellUser would call Log and block on the mutex held here.
    // When the flush succeeded, the failure came from fclose and errno is its own.
    std::fprintf(stderr, "The log file %s cannot be written (%s); logging stops.\n", g_logPath.CStr(),
                 std::strerror(flushed ? errno : error));
}

// Log has released its mutex before the settings are read. The message reaches standard error even
// when logging is off or has stopped.
void TellUser(const TString& message) {
    Log(message);
    const TString program = GetConfig("exepath");
    // The name points into program's buffer, so program must stay alive until the output.
    // "/opt/quillmere" gives "quillmere", a path without a slash is used whole, and an empty path
    // or one ending in a slash falls back to "engine".
    const char* name = std::strrchr(program.CStr(), '/');
    name = name ? name + 1 : program.CStr();
    std::fprintf(stderr, "%s: %s\n", *name ? name : "engine", message.CStr());
}

namespace {

// Guards the notices alone. TellUser returns before it is taken, so it is not held together with
// the log mutex.
std::mutex g_noticeMutex;

// Callers must hold g_noticeMutex while they use the reference. The vector is created on first use
// and never deleted, so it can still be used while static objects are being destroyed.
std::vector<TString>& Notices() {
    static std::vector<TString>* notices = new std::vector<TString>;
    return *notices;
}

}  // namespace

// Repeated messages are kept as separate notices.
void TellPlayer(const TString& message) {
    TellUser(message);
    std::lock_guard<std::mutex> lock(g_noticeMutex);
    Notices().push_back(message);
}

// Returns a copy, so the caller can walk the list without the lock while other threads add to it.
std::vector<TString> GetPlayerNotices() {
    std::lock_guard<std::mutex> lock(g_noticeMutex);
    return Notices();
}

void ClearPlayerNotices() {
    std::lock_guard<std::mutex> lock(g_noticeMutex);
    Notices().clear();
}

namespace {

// Both texts are string literals and are not owned.
struct TDxError {
    // Compared as all 32 bits. The top bit marks a failure: 0x0876086F in the table is a success
    // code.
    uint32_t code;
    const char* name;
    const char* description;
};

// The result codes the device, texture and sound stand-ins return.
const TDxError kDxErrors[] = {
    {0x00000000, "S_OK", "The call succeeded."},
    {0x80004001, "E_NOTIMPL", "The function is not implemented."},
    {0x80004005, "E_FAIL", "An undetermined error occurred."},
    {0x8007000E, "E_OUTOFMEMORY", "Could not allocate sufficient memory to complete the call."},
    {0x80070057, "E_INVALIDARG", "An invalid parameter was passed to the returning function."},
    {0x0876086F, "D3DOK_NOAUTOGEN", "Mipmaps cannot be generated automatically for this format."},
    {0x8876017C, "D3DERR_OUTOFVIDEOMEMORY", "Out of video memory."},
    {0x8876021C, "D3DERR_WASSTILLDRAWING", "The device was still drawing from this surface."},
    {0x88760818, "D3DERR_WRONGTEXTUREFORMAT", "The pixel format of the texture surface is not valid."},
    {0x88760819, "D3DERR_UNSUPPORTEDCOLOROPERATION",
     "The device does not support a colour blending operation."},
    {0x8876081A, "D3DERR_UNSUPPORTEDCOLORARG", "The device does not support a colour blending argument."},
    {0x8876081B, "D3DERR_UNSUPPORTEDALPHAOPERATION",
     "The device does not support an alpha blending operation."},
    {0x8876081C, "D3DERR_UNSUPPORTEDALPHAARG", "The device does not support an alpha blending argument."},
    {0x8876081D, "D3DERR_TOOMANYOPERATIONS",
     "The application requests more texture operations than supported."},
    {0x8876081E, "D3DERR_CONFLICTINGTEXTUREFILTER", "The current texture filters cannot be used together."},
    {0x8876081F, "D3DERR_UNSUPPORTEDFACTORVALUE", "The device does not support the texture factor value."},
    {0x88760821, "D3DERR_CONFLICTINGRENDERSTATE", "The current render states cannot be used together."},
    {0x88760822, "D3DERR_UNSUPPORTEDTEXTUREFILTER", "The device does not support the texture filter."},
    {0x88760826, "D3DERR_CONFLICTINGTEXTUREPALETTE", "The current textures cannot be used together."},
    {0x88760827, "D3DERR_DRIVERINTERNALERROR", "Internal driver error."},
    {0x88760866, "D3DERR_NOTFOUND", "The requested item was not found."},
    {0x88760867, "D3DERR_MOREDATA", "There is more data available than the buffer can hold."},
    {0x88760868, "D3DERR_DEVICELOST", "The device has been lost but cannot be reset at this time."},
    {0x88760869, "D3DERR_DEVICENOTRESET", "The device has been lost but can be reset at this time."},
    {0x8876086A, "D3DERR_NOTAVAILABLE", "This device does not support the queried technique."},
    {0x8876086B, "D3DERR_INVALIDDEVICE", "The requested device type is not valid."},
    {0x8876086C, "D3DERR_INVALIDCALL", "The method call is invalid."},
    {0x8876086D, "D3DERR_DRIVERINVALIDCALL", "The driver refused the call."},
    {0x8878000A, "DSERR_ALLOCATED", "The resources are already in use by another caller."},
    {0x88780032, "DSERR_INVALIDCALL", "This function is not valid for the current state of this object."},
    {0x88780046, "DSERR_PRIOLEVELNEEDED", "The caller does not have the priority level required."},
    {0x88780078, "DSERR_NODRIVER", "No sound driver is available for use."},
    {0x88780096, "DSERR_BUFFERLOST", "The buffer memory has been lost and must be restored."},
};

}  // namespace

// A linear search that returns at the first match. Code 0x1234 is not in the table and gives
// "Unknown: Unrecognised result code 0x00001234."
TString DxErrorText(uint32_t code) {
    for (const TDxError& error : kDxErrors) {
        if (error.code == code) return TString(error.name) + ": " + error.description;
    }
    return FormatString("Unknown: Unrecognised result code 0x%08x.", code);
}

// The code is not tested for failure, so S_OK would be logged as well. 0x8876086C starts the line
// with "DX Error: D3DERR_INVALIDCALL: The method call is invalid. (0x8876086c)".
void LogDxError(uint32_t code, const char* file, int line) {
    Log(FormatString("DX Error: %s (0x%x), File %s, Line %d", DxErrorText(code), code, file, line));
}

}  // namespace QN50
