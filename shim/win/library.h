// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace shim {

// A shared library loaded by its full path, the counterpart of a module handle. A bare name would be looked
// for along the system's library path, where a planted file could answer, so only absolute paths load.
// The library is unloaded when the object goes (or by Close). Move-only.
class Library {
public:
    Library() = default;
    ~Library() { Close(); }

    Library(Library&& other) noexcept;
    Library& operator=(Library&& other) noexcept;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Loads the library at an absolute path, closing the one held first; a name ending in ".dll" (in any
    // case) loads the ".so" of the same name. False when the path is not absolute or the system refuses
    // the file; Error() then says why (the loader's own reason).
    bool Open(const std::string& path);
    // Loads a library installed on the system by its file name without folder (its soname, such as
    // "libz.so.1"), found where the system's loader finds the libraries a program is linked against: for a
    // library the program could have been linked with, loaded only when first needed.
    bool OpenInstalled(const std::string& soname);
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }

    // The address of an exported symbol, or null (Error() says why).
    void* Symbol(const char* name);
    template <typename TFunction>
    TFunction Function(const char* name) {
        return reinterpret_cast<TFunction>(Symbol(name));
    }
    // Function into *function; false when the export is missing (Error() says why).
    template <typename TFunction>
    bool Bind(const char* name, TFunction* function) {
        *function = Function<TFunction>(name);
        return *function != nullptr;
    }

    // The file Open loads for a path: "x.dll" gives "x.so", any other path itself.
    static std::string NativePath(const std::string& path);

    // Why the last Open or Symbol failed; empty after a success.
    const std::string& Error() const { return m_error; }

private:
    void* m_handle = nullptr;
    std::string m_error;
};

}  // namespace shim
