// The module files this process has loaded, by the address the loader mapped each at, so that a
// crash handler can tell the module's own frames from the host's. ModuleLibrary notes a file
// once it is loaded and forgets it before unloading it; the record takes no lock and no
// allocation to read, so a signal handler may read it.
#pragma once

namespace client {

// `base` is where the file's first byte is mapped (dladdr's dli_fbase; a Windows HMODULE).
void NoteLoadedModule(const void* base);
void ForgetLoadedModule(const void* base);
// Whether `base` is that of a loaded module file.
bool IsLoadedModule(const void* base);

}  // namespace client
