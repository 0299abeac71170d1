// The files `plughost new` writes, built into plughost from the project's templates/ folder: for
// each kind of module (effect, source, mixer) its files, and the files every kind shares (kind
// "common"). Texts hold @NAME@, @ID@, @KIND@ and @FRAMEWORK_DIR@ for the command to fill in.
#pragma once

#include <cstddef>

namespace plughost {

struct TemplateFile {
  const char* kind;
  const char* path;  // relative to the new project's folder, with '/' between names
  const char* text;
};

extern const TemplateFile kTemplateFiles[];
extern const std::size_t kTemplateFileCount;

}  // namespace plughost
