// plughost new KIND NAME [FOLDER]: a new module's project from the templates built into plughost,
// ready to build against the plugin framework. It writes into a folder that does not exist yet
// (or is empty) and never replaces a file; a failed write removes what it wrote. The project
// builds against the framework's installed package when one sits beside plughost (an unpacked
// authors' archive, or a prefix the framework was installed into), else against the source
// folder plughost was built from.
#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>

#include "client/PathText.h"
#include "tools/plughost/cli/CommandLine.h"
#include "tools/plughost/commands/Commands.h"
#include "tools/plughost/commands/TemplateFiles.h"
#include "tools/plughost/platform/ChildProcess.h"

namespace plughost {

namespace {

namespace fs = std::filesystem;

constexpr const char* kKinds[] = {"effect", "source", "mixer"};
constexpr std::size_t kMaximumNameLength = 16;  // the interface's name field

// The framework's package beside this plughost, relative to its folder.
fs::path PackageConfig(const fs::path& prefix) {
  return prefix / PLUGHOST_FRAMEWORK_PACKAGE / "PluginFrameworkConfig.cmake";
}

// The folder of plughost when it holds the framework's package, else the source folder.
std::string DefaultFramework() {
  std::error_code code;
  const fs::path prefix = client::PathOf(OwnExecutablePath()).parent_path();
  if (!prefix.empty() && fs::is_regular_file(PackageConfig(prefix), code)) {
    return client::TextOf(prefix);
  }
  return PLUGHOST_FRAMEWORK_DIR;
}

// A framework a project can build against: an installed package or a checkout.
bool HoldsFramework(const fs::path& folder) {
  std::error_code code;
  return fs::is_regular_file(PackageConfig(folder), code) ||
         fs::is_regular_file(folder / "cmake" / "PluginFramework.cmake", code);
}

struct NewOptions {
  std::string kind;
  std::string name;
  std::string folder;
  std::string identifier;
  std::string framework = DefaultFramework();
};

bool KnownKind(const std::string& kind) {
  for (const char* known : kKinds) {
    if (kind == known) return true;
  }
  return false;
}

// A name that serves as the module's file name, its CMake target and its name in hosts.
std::string NameProblem(const std::string& name) {
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) {
    return "must start with a letter";
  }
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
      return "may hold only letters, digits and '_'";
    }
  }
  if (name.size() > kMaximumNameLength) return "is longer than 16 characters (a host's limit)";
  return "";
}

// The first four letters or digits of the name, upper case, padded with '0'.
std::string IdentifierFor(const std::string& name) {
  std::string identifier;
  for (char c : name) {
    if (identifier.size() == 4) break;
    if (std::isalnum(static_cast<unsigned char>(c))) {
      identifier += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  identifier.resize(4, '0');
  return identifier;
}

std::string Filled(std::string text, const NewOptions& options) {
  const std::pair<const char*, const std::string*> tokens[] = {
      {"@NAME@", &options.name},
      {"@ID@", &options.identifier},
      {"@KIND@", &options.kind},
      {"@FRAMEWORK_DIR@", &options.framework}};
  for (const auto& [token, value] : tokens) {
    const std::string mark = token;
    for (std::size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + value->size())) {
      text.replace(at, mark.size(), *value);
    }
  }
  return text;
}

bool WriteFile(const fs::path& path, const std::string& text, std::string* error) {
  std::error_code code;
  fs::create_directories(path.parent_path(), code);
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) {
    *error = "cannot write '" + client::TextOf(path) + "'";
    return false;
  }
  // Scripts are written ready to run, as a checkout of them would be.
  if (path.extension() == ".sh") {
    fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, code);
  }
  return true;
}

// The folder must not exist, or be an empty folder: nothing of the author's is replaced.
int CheckFolder(const fs::path& folder) {
  std::error_code code;
  const fs::file_status status = fs::status(folder, code);
  if (!fs::exists(status)) return kExitSuccess;
  if (!fs::is_directory(status)) {
    return Fail(kExitUsage, "'" + client::TextOf(folder) + "' is a file; give a new folder");
  }
  if (!fs::is_empty(folder, code)) {
    return Fail(kExitUsage, "'" + client::TextOf(folder) +
                                "' is not empty; give a new folder, so that nothing is replaced");
  }
  return kExitSuccess;
}

int WriteProject(const NewOptions& options, const fs::path& folder) {
  const bool existed = fs::exists(folder);
  std::string error;
  for (std::size_t i = 0; i < kTemplateFileCount; ++i) {
    const TemplateFile& file = kTemplateFiles[i];
    if (options.kind != file.kind && std::string(file.kind) != "common") continue;
    const fs::path path = folder / client::PathOf(Filled(file.path, options));
    if (!WriteFile(path, Filled(file.text, options), &error)) {
      std::error_code code;
      if (existed) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, code)) {
          fs::remove_all(entry.path(), code);
        }
      } else {
        fs::remove_all(folder, code);
      }
      return Fail(kExitFailure, error);
    }
    std::printf("wrote %s\n", client::TextOf(path).c_str());
  }
  return kExitSuccess;
}

void PrintNextSteps(const NewOptions& options, const std::string& folder) {
  std::printf("\nNext:\n  cmake -S %s -B %s/build", folder.c_str(), folder.c_str());
  if (!HoldsFramework(client::PathOf(options.framework))) {
    std::printf(" -DPLUGIN_FRAMEWORK_DIR=<an installed framework's prefix or a VexASCII checkout>");
  }
  std::printf("\n  cmake --build %s/build\n", folder.c_str());
  std::printf("  plughost check %s/build/%s%s --level 10 --strict\n", folder.c_str(),
              options.name.c_str(),
#ifdef _WIN32
              ".dll"
#else
              ".so"
#endif
  );
}

int RunNew(NewOptions options) {
  if (!KnownKind(options.kind)) {
    return Fail(kExitUsage,
                "no kind '" + options.kind + "': the kinds are effect, source and mixer");
  }
  const std::string problem = NameProblem(options.name);
  if (!problem.empty()) return Fail(kExitUsage, "the name '" + options.name + "' " + problem);
  if (options.identifier.empty()) options.identifier = IdentifierFor(options.name);
  if (options.identifier.size() != 4) {
    return Fail(kExitUsage, "--id takes four characters, not '" + options.identifier + "'");
  }
  if (options.folder.empty()) options.folder = options.name;
  const fs::path folder = client::PathOf(options.folder);
  if (const int status = CheckFolder(folder); status != kExitSuccess) return status;
  if (const int status = WriteProject(options, folder); status != kExitSuccess) return status;
  PrintNextSteps(options, options.folder);
  return kExitSuccess;
}

}  // namespace

CommandRun DeclareNew(CLI::App& command) {
  auto options = std::make_shared<NewOptions>();
  command.description(
      "Writes a new module's project into FOLDER (default: NAME), which must be new or empty:\n"
      "a CMakeLists.txt that builds NAME.so (NAME.dll on Windows) against the plugin framework,\n"
      "one source file with two parameters and a shader, a README and a CI script that builds\n"
      "the module for Linux and Windows and checks it with plughost check --level 10 --strict.");
  command.add_option("KIND", options->kind, "effect, source or mixer")->required();
  command
      .add_option("NAME", options->name,
                  "the module's name: letters, digits and '_', at most 16, a letter first")
      ->required();
  command.add_option("FOLDER", options->folder, "where to write the project (default: NAME)");
  command.add_option("--id", options->identifier,
                     "the module's four-character identifier (default: from NAME)");
  command
      .add_option("--framework", options->framework,
                  "the plugin framework the project builds against: the prefix it was\n"
                  "installed into (an unpacked authors' archive) or its source folder")
      ->capture_default_str();
  return [options](const CommonOptions&) { return RunNew(*options); };
}

}  // namespace plughost
