// A check of a module file's own layout, made before the file goes to the platform's loader:
// the loader maps the file's ranges and touches them, so a file cut short (a build still being
// written, a broken copy) ends the process with a bus error instead of an error. The file is
// read with ordinary reads and every offset in it is bounds-checked; nothing is mapped.
#pragma once

#include <string>
#include <vector>

namespace client {

enum class ModuleFormat {
  kElf,  // Linux and other ELF systems: a shared object
  kPe,   // Windows: a DLL
};

// The format this build's loader takes.
ModuleFormat NativeModuleFormat();

// True when the file at `path` holds every byte its headers say a loader reads: for ELF the
// header, the program header table, each segment's file range and the section header table;
// for PE the DOS and NT headers, the section table and each section's raw data. False with one
// line of reason when it does not, when it cannot be read, or when it is a module of the other
// format (naming the program that loads it). A file of neither format is left to the loader.
bool CheckModuleFile(const std::string& path, ModuleFormat expected, std::string* error);

// The C++ (mangled) name under which an ELF module exports a function called `name` (in any
// namespace, with any parameters): a defined, visible symbol of its dynamic symbol table, for a
// message telling its author to declare the function extern "C". Empty when there is none, when
// the file is not ELF, or when its tables cannot be read whole.
std::string MangledExport(const std::string& path, const std::string& name);

// The names an ELF module takes from other libraries: the undefined symbols of its dynamic
// symbol table. Empty when there are none, when the file is not ELF, or when its tables cannot
// be read whole.
std::vector<std::string> UndefinedSymbols(const std::string& path);

// The DLLs a PE module imports, by the names its import table gives, in order. False with one
// line of reason when the file is not a PE file or its import table cannot be read whole.
bool ImportedDlls(const std::string& path, std::vector<std::string>* dlls, std::string* error);

}  // namespace client
