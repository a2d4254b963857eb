#pragma once
// Libraries loaded at run time (the Vulkan loader): open by name, look up a symbol, close. Any
// thread.

#include <string>

namespace orv::host {

// Opens the library `name` with every symbol bound at once and kept private to it. A bare file name
// is searched in the system's library folders only. Null when it cannot be opened, with the
// system's reason in `reason`.
void* openLibrary(const char* name, std::string& reason);

// The address of `symbol` in `library`; null when it has none.
void* librarySymbol(void* library, const char* symbol);

// Lets the library go again; nothing for null.
void closeLibrary(void* library);

} // namespace orv::host
