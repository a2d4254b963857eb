/*
 * Thin wrappers over the dynamic loader, in which a failed open's null handle can be passed on.
 */
#include "host/SharedLibrary.h"

#include <dlfcn.h>

namespace orv::host {

void* openLibrary(const char* name, std::string& reason) {
    void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // Reading dlerror clears it, so it is called once.
        const char* said = ::dlerror();
        reason = said != nullptr ? said : "no reason given";
    }
    return library;
}

void* librarySymbol(void* library, const char* symbol) {
    // To glibc's dlsym null means RTLD_DEFAULT, a search through the program's global symbols.
    return library != nullptr ? ::dlsym(library, symbol) : nullptr;
}

void closeLibrary(void* library) {
    if (library != nullptr)
        ::dlclose(library);
}

} // namespace orv::host
