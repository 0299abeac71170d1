#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "client/LoadedModules.h"
#include "client/ModuleCall.h"
#include "client/ModuleFile.h"
#include "client/ModuleLibrary.h"
#include "client/PrivateCopyFolder.h"

namespace client {

namespace {

// Where the loader mapped the file behind `handle`: the base dladdr reports for its addresses.
const void* MappedAt(void* handle) {
  link_map* map = nullptr;
  Dl_info info{};
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !dladdr(map->l_ld, &info)) {
    return nullptr;
  }
  return info.dli_fbase;
}

}  // namespace

bool ModuleLibrary::OpenFile(const std::string& path, std::string* error) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    *error = "no such file";
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *error = "not a regular file";
    return false;
  }
  // dlopen maps the file and touches what its headers name: a file cut short would be a bus
  // error there, not an error.
  if (!CheckModuleFile(path, NativeModuleFormat(), error)) return false;
  // dlopen searches the library path for names without a slash; a module is always a file.
  const std::string name = path.find('/') == std::string::npos ? "./" + path : path;
  dlerror();
  {
    // The module's own start-up code runs in dlopen.
    const ModuleCallScope loading(kLoadingCall);
    handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (!handle) {
    const char* reason = dlerror();
    *error = reason ? reason : "the loader refused it";
    return false;
  }
  NoteLoadedModule(MappedAt(handle));
  return true;
}

void* ModuleLibrary::Symbol(const char* name) const {
  return handle ? dlsym(handle, name) : nullptr;
}

void ModuleLibrary::CloseFile() {
  const ModuleCallScope unloading(kUnloadingCall);
  if (handle) {
    ForgetLoadedModule(MappedAt(handle));
    dlclose(handle);
  }
  handle = nullptr;
}

unsigned long CurrentProcessId() {
  return static_cast<unsigned long>(getpid());
}

bool ProcessIsRunning(unsigned long processId) {
  const pid_t pid = static_cast<pid_t>(processId);
  if (pid <= 0 || static_cast<unsigned long>(pid) != processId) return false;
  return kill(pid, 0) == 0 || errno != ESRCH;
}

}  // namespace client
