# Script mode: writes OUT, a source file that holds each module DIR/<name>.spv of NAMES as an array
# of 32-bit words named k<name>Words (SPIR-V is little-endian words, as this machine is).
set(text "// Generated at build time from shaders/builtins; do not edit.\n#include <cstddef>\n#include <cstdint>\n\nnamespace orv::vulkan::detail {\n")
foreach(name ${NAMES})
  file(READ ${DIR}/${name}.spv hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])([0-9a-f][0-9a-f])([0-9a-f][0-9a-f])([0-9a-f][0-9a-f])"
         "0x\\4\\3\\2\\1u," words "${hex}")
  string(LENGTH "${hex}" chars)
  math(EXPR count "${chars} / 8")
  string(APPEND text "extern const uint32_t k${name}Words[] = {${words}};\n")
  string(APPEND text "extern const size_t k${name}WordCount = ${count};\n")
endforeach()
string(APPEND text "} // namespace orv::vulkan::detail\n")
file(WRITE ${OUT} "${text}")
