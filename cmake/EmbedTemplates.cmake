# cmake -DTEMPLATES_DIR=... -DOUTPUT=... -P EmbedTemplates.cmake: writes a C++ source defining
# plughost's kTemplateFiles, one entry per file under TEMPLATES_DIR/<kind>/, its text as a raw
# string, so that `plughost new` needs no files beside it.
file(GLOB_RECURSE files RELATIVE "${TEMPLATES_DIR}" "${TEMPLATES_DIR}/*")
list(SORT files)
set(body "")
foreach(file ${files})
  string(FIND "${file}" "/" slash)
  string(SUBSTRING "${file}" 0 ${slash} kind)
  math(EXPR rest "${slash} + 1")
  string(SUBSTRING "${file}" ${rest} -1 path)
  file(READ "${TEMPLATES_DIR}/${file}" text)
  string(FIND "${text}" ")TEMPLATE\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the raw string's end mark")
  endif()
  string(APPEND body "    {\"${kind}\", \"${path}\", R\"TEMPLATE(${text})TEMPLATE\"},\n")
endforeach()
file(WRITE "${OUTPUT}.new" "// Made from templates/ by cmake/EmbedTemplates.cmake at build time.
#include \"tools/plughost/commands/TemplateFiles.h\"

namespace plughost {

const TemplateFile kTemplateFiles[] = {
${body}};
const std::size_t kTemplateFileCount = sizeof kTemplateFiles / sizeof kTemplateFiles[0];

}  // namespace plughost
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
