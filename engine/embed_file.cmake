# Writes a C++ source holding a file's bytes: cmake -DIN=file -DOUT=source.cpp -DSYMBOL=name -P embed_file.cmake
# (run at build time, so an edit of the file rebuilds what embeds it).
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp" "// Generated from ${IN} at build time; do not edit.\n#include <cstddef>\n\nnamespace slot::embedded {\n\nextern const char ${SYMBOL}[];\nextern const std::size_t ${SYMBOL}_SIZE;\nconst char ${SYMBOL}[] = {\n${bytes}'\\0'};\nconst std::size_t ${SYMBOL}_SIZE = ${size};\n\n}  // namespace slot::embedded\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
