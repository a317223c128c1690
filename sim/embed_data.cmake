# SPDX-License-Identifier: GPL-3.0-or-later
# Writes OUTPUT, a C++ source that holds the bytes of the data file INPUT as the string view
# slot::embedded::NAME, so that a program carries the file without reading it at run time:
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=name -P embed_data.cmake
file(READ "${INPUT}" hex HEX)
if(hex STREQUAL "")
  message(FATAL_ERROR "${INPUT} is empty")
endif()
# Every byte as a hexadecimal escape, 16 to a string literal (any byte, no quoting to get wrong).
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" bytes "${hex}")
string(REPEAT "\\\\x.." 16 line)
string(REGEX REPLACE "(${line})" "\"\\1\"\n" bytes "${bytes}")
string(REGEX REPLACE "([\\\\x0-9a-f]+)$" "\"\\1\"" bytes "${bytes}")
file(WRITE "${OUTPUT}.new"
  "// Made at build time from ${INPUT} by embed_data.cmake; not kept in git.\n"
  "#include <string_view>\n\nnamespace slot::embedded {\nnamespace {\nconstexpr char BYTES[] =\n${bytes};\n}  // namespace\n"
  "extern const std::string_view ${NAME};\n"
  "constexpr std::string_view ${NAME}(BYTES, sizeof BYTES - 1);\n}  // namespace slot::embedded\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
