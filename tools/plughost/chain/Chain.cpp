/*
 * Runs plugin instances one after another on each frame. Load builds one link per request, sharing
 * a loaded module among links that name the same file, and resolves each link's settings. Start
 * makes an instance for every link, and an intermediate framebuffer for every link but the last.
 * Draw gives link 0 the caller's inputs and each later link the previous link's output followed by
 * its further inputs; the last link draws into the caller's target. Resize and ReplaceModule act
 * on started links, and End ends them from last to first.
 */
#include "tools/plughost/chain/Chain.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "client/PathText.h"
#include "tools/plughost/chain/InputCounts.h"
#include "tools/plughost/chain/ModuleBringUp.h"
#include "tools/plughost/chain/ParameterSettings.h"
#include "tools/plughost/gl/InputTexture.h"
#include "tools/plughost/platform/PlughostIdentity.h"

namespace plughost {

namespace {

// The file a path names, so that two spellings of one file load it once.
std::string FileKey(const std::string& path) {
  // When canonicalising fails, the path text is used as given, so two spellings of that file may
  // each load it.
  std::error_code code;
  const std::filesystem::path canonical =
      std::filesystem::weakly_canonical(client::PathOf(path), code);
  return code ? path : client::TextOf(canonical);
}

}  // namespace

bool Chain::Load(const std::vector<LinkRequest>& requests, client::Loading loading,
                 const std::function<void(const client::PluginModule&)>& loaded, Failure* failure) {
  // The old links' sessions and framebuffers are ended before the links are dropped.
  End();
  links.clear();
  std::map<std::string, std::shared_ptr<client::PluginModule>> files;
  for (const LinkRequest& request : requests) {
    auto link = std::make_unique<ChainLink>();
    link->path = request.module;
    link->furtherInputs = request.inputs;
    // Empty for a one-link chain; for the second of three requests naming m.so it is "link 2 of 3
    // (m.so): ".
    const std::string where = requests.size() == 1 ? ""
                                                   : "link " + std::to_string(links.size() + 1) +
                                                         " of " + std::to_string(requests.size()) +
                                                         " (" + request.module + "): ";
    // A reference into the map: a null entry means the file is new and is loaded here, and a later
    // link naming the same file reuses it.
    std::shared_ptr<client::PluginModule>& module = files[FileKey(request.module)];
    if (!module) {
      module = std::make_shared<client::PluginModule>();
      // On failure, links keeps only the links finished so far.
      if (!LoadModuleFile(*module, request.module, loading, where, failure)) return false;
      // Called once per distinct file, not once per link.
      if (loaded) loaded(*module);
    }
    link->module = module;
    std::string error;
    if (!ResolveSettings(module->Parameters(), request.assignments, &link->settings, &error)) {
      *failure = Failure{FailureKind::kUsage, where + error, false};
      return false;
    }
    links.push_back(std::move(link));
  }
  return true;
}

// Each link's module path, then its further inputs, in link order; repeats are kept.
std::vector<std::string> Chain::FilesRead() const {
  std::vector<std::string> files;
  for (const auto& link : links) {
    files.push_back(link->path);
    files.insert(files.end(), link->furtherInputs.begin(), link->furtherInputs.end());
  }
  return files;
}

// One-based: i = 1 in a chain of three gives "Name (link 2 of 3)".
std::string Chain::LinkName(std::size_t i) const {
  const std::string name = links[i]->module->DisplayName();
  if (links.size() == 1) return name;
  return name + " (link " + std::to_string(i + 1) + " of " + std::to_string(links.size()) + ")";
}

bool Chain::CheckLaterInputCounts(std::string* error) const {
  for (std::size_t i = 1; i < links.size(); ++i) {
    const client::ModuleIdentity& identity = links[i]->module->Identity();
    // Link 0 is skipped, since the caller supplies its inputs; a later link with two --input is
    // given 3, counting the previous output.
    const std::size_t given = 1 + links[i]->furtherInputs.size();
    // Checked before the range, so that a module taking no input gets its own message.
    if (identity.maximumInputs == 0) {
      *error = LinkName(i) +
               " takes no input, so it cannot follow another module; a module that takes none "
               "starts a chain";
      return false;
    }
    if (given < identity.minimumInputs || given > identity.maximumInputs) {
      *error = LinkName(i) + " " +
               InputCountPhrase(identity.minimumInputs, identity.maximumInputs) +
               " and would be given " + std::to_string(given) + " (the previous output and " +
               std::to_string(given - 1) + " --input after its --then)";
      return false;
    }
  }
  return true;
}

bool Chain::Start(std::uint32_t startWidth, std::uint32_t startHeight,
                  glcontext::ColorFormat startFormat, std::size_t frameCount, Failure* failure) {
  End();
  width = startWidth;
  height = startHeight;
  format = startFormat;
  for (std::size_t i = 0; i < links.size(); ++i) {
    ChainLink& link = *links[i];
    // The last link draws into the caller's target, so it has no framebuffer of its own.
    if (i + 1 < links.size()) {
      std::string error;
      if (!link.output.Create(width, height, format, &error)) {
        *failure = Failure{FailureKind::kRun, error, false};
        return false;
      }
      // The next link samples this texture as its first input.
      SetInputSampling(link.output.ColorTexture());
    }
    if (!StartSession(*link.module, width, height, link.settings, frameCount, &link.session,
                      failure)) {
      return false;
    }
  }
  return true;
}

// Stops at the first failure, leaving later links at their old size while width and height already
// hold the new one.
bool Chain::Resize(std::uint32_t newWidth, std::uint32_t newHeight, std::string* error) {
  width = newWidth;
  height = newHeight;
  for (std::size_t i = 0; i < links.size(); ++i) {
    ChainLink& link = *links[i];
    if (i + 1 < links.size()) {
      if (!link.output.Create(width, height, format, error)) return false;
      SetInputSampling(link.output.ColorTexture());
    }
    if (!link.session.Resize({0, 0, width, height}, error)) return false;
  }
  return true;
}

client::StartStatus Chain::ReplaceModule(const std::vector<std::size_t>& which,
                                         const std::shared_ptr<client::PluginModule>& fresh,
                                         std::vector<std::vector<std::string>>* kept,
                                         std::string* error) {
  // Each new instance lives in a link of its own until all have started: an instance session
  // stays where it was made.
  std::vector<std::unique_ptr<ChainLink>> replacements;
  // The new instances start with empty settings and frame count 0; if any fails to start, this
  // returns before touching links, and the replacements made so far are destroyed.
  for (const std::size_t i : which) {
    auto link = std::make_unique<ChainLink>();
    link->path = links[i]->path;
    link->module = fresh;
    link->furtherInputs = links[i]->furtherInputs;
    const client::StartStatus started =
        link->session.Start(*fresh, {0, 0, width, height}, kHostIdentity, {}, 0, error);
    if (started != client::StartStatus::kStarted) return started;
    replacements.push_back(std::move(link));
  }
  kept->clear();
  // kept gets one entry per replaced link, in the order of which.
  for (std::size_t k = 0; k < which.size(); ++k) {
    ChainLink& old = *links[which[k]];
    ChainLink& link = *replacements[k];
    kept->push_back(link.session.CarryValuesFrom(old.session));
    // The new link takes the old framebuffer, so the next link keeps reading the same texture; the
    // old link ends with the replacement's framebuffer, which was never created.
    link.output.Swap(old.output);
    // The old instance ends here, and its module is unloaded with its last link.
    links[which[k]] = std::move(replacements[k]);
  }
  return client::StartStatus::kStarted;
}

client::DrawStatus Chain::Draw(const std::vector<const TextureInfo*>& firstInputs,
                               const std::vector<std::vector<const TextureInfo*>>& furtherInputs,
                               std::uint32_t target, const client::FrameClock& clock,
                               std::size_t* failedLink, std::string* error,
                               const std::function<void(std::size_t)>& linkDrawn) {
  for (std::size_t i = 0; i < links.size(); ++i) {
    ChainLink& link = *links[i];
    if (i == 0) {
      link.inputs = firstInputs;
    } else {
      // Kept in the link, so the pointer placed in inputs stays valid while DrawFrame runs.
      link.previousOutput = {width, height, width, height, links[i - 1]->output.ColorTexture()};
      link.inputs.assign(1, &link.previousOutput);
      // A furtherInputs shorter than the chain gives the remaining links no further inputs.
      if (i < furtherInputs.size()) {
        link.inputs.insert(link.inputs.end(), furtherInputs[i].begin(), furtherInputs[i].end());
      }
    }
    const bool last = i + 1 == links.size();
    const FrameInput frame{static_cast<std::uint32_t>(link.inputs.size()), 0,
                           link.inputs.empty() ? nullptr : link.inputs.data(),
                           last ? target : link.output.Name()};
    const client::DrawStatus drawn = link.session.DrawFrame(frame, clock, error);
    // Later links are not drawn; failedLink names the one that failed.
    if (drawn != client::DrawStatus::kDrawn) {
      *failedLink = i;
      return drawn;
    }
    if (linkDrawn) linkDrawn(i);
  }
  return client::DrawStatus::kDrawn;
}

std::string Chain::GLErrors() const {
  std::string all;
  for (std::size_t i = 0; i < links.size(); ++i) {
    const std::string& errors = links[i]->session.GLErrors();
    if (errors.empty()) continue;
    if (!all.empty()) all += "; ";
    // Joined with "; ", each prefixed by its link's name once there is more than one link.
    all += links.size() == 1 ? errors : LinkName(i) + ": " + errors;
  }
  return all;
}

void Chain::End() {
  for (auto link = links.rbegin(); link != links.rend(); ++link) {
    (*link)->session.End();
    (*link)->output.Destroy();
  }
}

}  // namespace plughost
