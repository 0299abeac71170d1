// plughost info MODULE: what the module says about itself, read through plugMain only.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "client/ModuleKind.h"
#include "tools/plughost/cli/CommandLine.h"
#include "tools/plughost/commands/Commands.h"

namespace plughost {

namespace {

// Formats with "%g", which keeps six significant digits and switches to exponent form for very
// large or small values: 0.5 gives "0.5", 1e7 gives "1e+07". Thirty-two characters hold any float
// in that form.
std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// Text-valued parameters show their default text in quotes. All others show their numeric default
// as FormatValue renders it for that parameter.
std::string DefaultOf(const client::ParameterInfo& parameter) {
  if (parameter.textValued) return "\"" + parameter.defaultText + "\"";
  return FormatValue(parameter, parameter.defaultValue);
}

// A text-valued parameter has no numeric range, so its column reads "-". When the module did not
// answer its range, the values held are still shown but marked as assumed. For example, 0 and 1
// unanswered print as "not answered (0 .. 1 assumed)".
std::string RangeOf(const client::ParameterInfo& parameter) {
  if (parameter.textValued) return "-";
  const std::string range =
      Number(parameter.rangeMinimum) + " .. " + Number(parameter.rangeMaximum);
  return parameter.rangeAnswered ? range : "not answered (" + range + " assumed)";
}

void PrintParameters(const std::vector<client::ParameterInfo>& parameters) {
  std::printf("\nParameters (%zu)\n", parameters.size());
  if (parameters.empty()) return;
  struct Row {
    std::string id, name, type, defaultText, range;
  };
  // Row 0 is the header, so row i describes parameters[i - 1]. The loop below relies on that
  // offset.
  std::vector<Row> rows = {{"id", "name", "type", "default", "range"}};
  for (const client::ParameterInfo& parameter : parameters) {
    rows.push_back({std::to_string(parameter.id), parameter.name,
                    client::ParameterTypeName(parameter.type), DefaultOf(parameter),
                    RangeOf(parameter)});
  }
  // Only four widths are measured because the range column is printed last, unpadded.
  std::size_t widths[4] = {0, 0, 0, 0};
  for (const Row& row : rows) {
    widths[0] = std::max(widths[0], row.id.size());
    widths[1] = std::max(widths[1], row.name.size());
    widths[2] = std::max(widths[2], row.type.size());
    widths[3] = std::max(widths[3], row.defaultText.size());
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    // The id column is right-aligned (%*s) and the other padded columns are left-aligned, so ids
    // line up by their last digit.
    std::printf("  %*s  %-*s  %-*s  %-*s  %s\n", static_cast<int>(widths[0]), row.id.c_str(),
                static_cast<int>(widths[1]), row.name.c_str(), static_cast<int>(widths[2]),
                row.type.c_str(), static_cast<int>(widths[3]), row.defaultText.c_str(),
                row.range.c_str());
    // The header row has no elements beneath it.
    if (i == 0) continue;
    // Elements of an option parameter, one per line under it: value and name.
    for (const client::ElementInfo& element : parameters[i - 1].elements) {
      // Empty strings padded to the id and name widths indent each element line so it starts under
      // the type column.
      std::printf("  %*s  %-*s  element %s = %s\n", static_cast<int>(widths[0]), "",
                  static_cast<int>(widths[1]), "", Number(element.value).c_str(),
                  element.name.c_str());
    }
  }
}

// "yes", or "no" with what the module answered when that was not a plain 1.
std::string CapabilityText(const client::PluginModule& module, Capability which) {
  // The answer is compared as a 32-bit word, so only an exact 1 counts as yes.
  const HostWord answer = module.Call(FunctionCode::QueryCapability, static_cast<HostWord>(which));
  if (static_cast<std::uint32_t>(answer) == 1) return "yes";
  char word[16];
  std::snprintf(word, sizeof word, "0x%X", static_cast<unsigned>(answer));
  // A zero answer prints as "0" and anything else in hex. For example, an answer of 2 for
  // capability 3 gives "no (QueryCapability 3 answered 0x2)".
  return std::string("no (QueryCapability ") + std::to_string(static_cast<unsigned>(which)) +
         " answered " + (static_cast<std::uint32_t>(answer) == 0 ? "0" : word) + ")";
}

struct InfoOptions {
  std::string module;
};

int RunInfo(const InfoOptions& options, const CommonOptions& common) {
  // Exactly one positional word is accepted, checked before anything is loaded.
  if (common.argumentWords != 1) {
    return Fail(kExitUsage, "info takes exactly one MODULE");
  }
  const std::string& path = options.module;
  client::PluginModule module;
  // LoadModule has already printed its own error, so a nonzero status is passed straight through.
  if (const int status = LoadModule(module, path, common.verbose)) return status;

  const client::ModuleIdentity& id = module.Identity();
  std::printf("Module        %s\n", path.c_str());
  std::printf("Identifier    %s\n", id.identifier.c_str());
  std::printf("Name          %s\n", id.name.c_str());
  std::printf("Type          %s\n", client::PluginTypeName(id.pluginType).c_str());
  // The kind is read from the input counts, not from the type: what a host must feed it.
  std::printf("Kind          %s (%u to %u inputs)\n",
              client::KindWord(client::KindOf(id.minimumInputs, id.maximumInputs)),
              id.minimumInputs, id.maximumInputs);
  std::printf("Interface     %u.%u\n", id.interfaceMajor, id.interfaceMinor);
  // Plugin version, description and about are only printed when the module gave extended
  // information. Otherwise a single placeholder line stands in for all three.
  if (id.hasExtendedInfo) {
    std::printf("Version       %u.%u\n", id.pluginMajor, id.pluginMinor);
    std::printf("Description   %s\n", id.description.c_str());
    std::printf("About         %s\n", id.about.c_str());
  } else {
    std::printf("Version       (no extended information)\n");
  }
  std::printf("Inputs        %u to %u\n", id.minimumInputs, id.maximumInputs);
  // Optional may well be no; base is what every host asks for, so a no says what came back.
  std::printf("Capabilities  base %s, optional %s\n",
              CapabilityText(module, Capability::Base).c_str(),
              id.optionalCapability ? "yes" : "no");
  std::printf("Log callback  %s\n",
              module.HasLogCallback() ? "yes" : "no (SetLogCallback missing)");
  PrintParameters(module.Parameters());
  return kExitSuccess;
}

}  // namespace

// The options live in a shared_ptr captured by the returned run function. CLI11 writes into them
// during parsing, and they must outlive this function until the command runs.
CommandRun DeclareInfo(CLI::App& command) {
  auto options = std::make_shared<InfoOptions>();
  command.description(
      "Shows a plugin module's identity (identifier, name, interface and plugin versions, type,\n"
      "description, about), its kind (source, effect, mixer or other, by its input counts),\n"
      "its input counts and capabilities, and its parameters: id, name, type, default, range,\n"
      "and the elements of option parameters. Needs no OpenGL.");
  command.add_option("MODULE", options->module, "the plugin module (.so or .dll)")->required();
  return [options](const CommonOptions& common) { return RunInfo(*options, common); };
}

}  // namespace plughost
