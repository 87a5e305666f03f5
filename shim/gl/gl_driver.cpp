// SPDX-License-Identifier: MIT
#include "shim/gl/gl_driver.h"

#include <cstring>

#if defined(QN_ASAN) || defined(QN_TSAN)
#include <dlfcn.h>
#include <link.h>
#endif

namespace shim::gfx {

// Walks the loaded modules in sanitizer builds and pins those whose path contains one of a few GL
// library names.
void KeepGlDriverMapped() {
#if defined(QN_ASAN) || defined(QN_TSAN)
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            static const char* const kParts[] = {"_dri.so", "libgallium", "libEGL",
                                                 "libGL",   "libglapi",   "libgbm"};
            for (const char* part : kParts) {
                if (name != nullptr && std::strstr(name, part) != nullptr) {
                    // RTLD_NOLOAD finds the module without loading anything new; RTLD_NODELETE
                    // then keeps it mapped.
                    dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                    break;
                }
            }
            // Zero lets the walk go on.
            return 0;
        },
        nullptr);
#endif
}

}  // namespace shim::gfx
