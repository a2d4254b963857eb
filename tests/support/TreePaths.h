#pragma once
// Paths into this clone's build and source trees, joined at run time. The build hands a test the
// places it needs (the program, its shaders, fixtures, folders for pictures) as calls of these
// rather than as literal paths, so that the test's own objects are the same in every clone of the
// tree and the compiler cache can serve them; only the small file that holds the two roots is
// compiled anew in each clone (see tests/CMakeLists.txt).

namespace mollo::test {

// "<build root>/<relative>", or the root itself for an empty `relative`. The text lives to the end
// of the process.
const char* inBuildTree(const char* relative);
// "<source root>/<relative>", likewise.
const char* inSourceTree(const char* relative);

} // namespace mollo::test
