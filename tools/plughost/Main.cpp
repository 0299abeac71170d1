// plughost: a command-line host for video-effect plugin modules of this interface. It loads a
// module, drives it only through plugMain and SetLogCallback, and shows, renders, processes
// video or times whatever the module declares.
#include "tools/plughost/cli/CommandLine.h"
#include "tools/plughost/commands/Commands.h"
#include "tools/plughost/platform/ProcessSetup.h"

namespace {

// Every subcommand: its name, its line in the top-level help, and where it is declared.
const std::vector<plughost::Subcommand> kSubcommands = {
    {"info", "identity, capabilities and parameters", plughost::DeclareInfo},
    {"render", "pictures (or the built-in test picture) through the plugin",
     plughost::DeclareRender},
    {"video", "a video clip through ffmpeg, frame by frame, or a source recorded",
     plughost::DeclareVideo},
    {"bench", "time DrawFrame against a plain copy", plughost::DeclareBench},
    {"sheet", "one picture of renders across parameter values", plughost::DeclareSheet},
    {"check", "validate a module as a strict host would", plughost::DeclareCheck},
    {"new", "a new module's project from a template, ready to build", plughost::DeclareNew},
#ifdef PLUGHOST_WITH_LIVE
    {"live", "in real time in a window, with a control panel", plughost::DeclareLive},
#endif
};

const char kFooter[] =
    "Every command takes -v/--verbose (the module's log lines) and -h/--help (all its options).\n"
    "Exit status: 0 success, 1 the run failed, 2 the command line is wrong, 3 the video input\n"
    "was damaged (the output holds what could be decoded), 130 interrupted (Ctrl-C), 143\n"
    "terminated (SIGTERM), 129 the terminal went away (SIGHUP); 128 plus the signal's number\n"
    "(139 SIGSEGV, 134 SIGABRT, ...) after a line naming a crash and the call it was in.\n";

}  // namespace

int main(int argc, char** argv) {
  plughost::SetUpProcess();
  return plughost::RunCommandLine(argc, argv, kSubcommands, kFooter);
}
