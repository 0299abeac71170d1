/* plughost-bareload MODULE: loads MODULE as a host that shares none of plughost's libraries
   would, with every symbol bound at load (RTLD_NOW | RTLD_LOCAL), in a process of the C runtime
   and the system's OpenGL alone. Written in C so that not even the C++ runtime is here. Exit 0
   when it loads; 1 with the loader's words on standard output when it does not; 2 on misuse.
   Nothing of the module is called: its constructors run at load, and the process ends without
   unloading it or running its destructors, so that only loading is tried. */
#include <dlfcn.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: plughost-bareload MODULE\n", stderr);
    return 2;
  }
  if (!dlopen(argv[1], RTLD_NOW | RTLD_LOCAL)) {
    const char* error = dlerror();
    printf("%s\n", error ? error : "the module did not load");
    fflush(stdout);
    _exit(1);
  }
  fflush(stdout);
  _exit(0);
}
