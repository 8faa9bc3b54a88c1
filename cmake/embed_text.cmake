# Writes a C++ source that defines one `const std::string_view` holding a file's bytes exactly.
#   cmake -DINPUT=file -DOUTPUT=source.cpp -DNAMESPACE=ns -DSYMBOL=NAME -P embed_text.cmake
# Every byte becomes its own \x escape in a literal of its own ("\xe3" "\x81"), so no escape can
# swallow the digit after it; a line break follows each line feed to keep the source readable.
get_filename_component(input_name "${INPUT}" NAME)
file(READ "${INPUT}" hex HEX)
file(SIZE "${INPUT}" size)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\"\\\\x\\1\" " literal "${hex}")
string(REPLACE "\"\\x0a\" " "\"\\x0a\"\n    " literal "${literal}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${input_name} by cmake/embed_text.cmake; do not edit.\n"
  "#include <string_view>\n\n"
  "namespace ${NAMESPACE} {\n\n"
  "extern const std::string_view ${SYMBOL};\n"
  "const std::string_view ${SYMBOL}{\n    ${literal}\"\", ${size}};\n\n"
  "}  // namespace ${NAMESPACE}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
