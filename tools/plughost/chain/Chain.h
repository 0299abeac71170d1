// Module instances stacked as a host stacks them. Each link is one instance: the first draws
// from the inputs its command hands it, each later one from the link before it (its first
// input) and its own further inputs. All but the last draw into a framebuffer of the host's
// format that stays on the GPU; the last draws into the command's target. Every DrawFrame is
// handed the GL state a host hands over (see InstanceSession::DrawFrame).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/InstanceSession.h"
#include "client/PluginModule.h"
#include "tools/glcontext/Framebuffer.h"
#include "tools/plughost/chain/ChainRequest.h"
#include "tools/plughost/gl/HostFramebuffer.h"
#include "tools/plughost/platform/Failure.h"

namespace plughost {

struct ChainLink {
  std::string path;                              // as the command line gave it
  std::shared_ptr<client::PluginModule> module;  // one per file: a file named twice loads once
  std::vector<client::ParameterSetting> settings;
  std::vector<std::string> furtherInputs;  // --input: its inputs after the previous output
  client::InstanceSession session;
  HostFramebuffer output;        // what it drew, for the next link (all but the last link)
  TextureInfo previousOutput{};  // the previous link's output, as an input
  std::vector<const TextureInfo*> inputs;  // the textures handed to DrawFrame, reused
};

class Chain {
 public:
  Chain() = default;
  ~Chain() { End(); }
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;

  // Loads every link's module, each file as `loading` says (live's hot reload: from private
  // copies), and resolves its --set options. `loaded`, when given, is called after each file
  // loads. The failure names the link and the file (in a chain of several) and the reason: a
  // run failure for a load, a usage failure for an --set.
  bool Load(const std::vector<LinkRequest>& requests, client::Loading loading,
            const std::function<void(const client::PluginModule&)>& loaded, Failure* failure);
  // Each link after the first is handed the previous output and its further inputs: false with
  // the line naming the link and both counts when its module does not take that many.
  bool CheckLaterInputCounts(std::string* error) const;

  std::size_t Size() const { return links.size(); }
  ChainLink& Link(std::size_t i) { return *links[i]; }
  const ChainLink& Link(std::size_t i) const { return *links[i]; }
  client::PluginModule& FirstModule() const { return *links.front()->module; }
  // The link's module as messages name it: its name, and for a chain of several also its
  // place ("Mixer (link 2 of 3)").
  std::string LinkName(std::size_t i) const;
  // Every file the chain reads besides the first link's inputs: each link's module and the
  // later links' further inputs; no output may be one of them.
  std::vector<std::string> FilesRead() const;

  // Starts every instance over a 0,0,width,height viewport (StartSession) and makes the
  // framebuffers between links in `format`; false with the failure.
  bool Start(std::uint32_t width, std::uint32_t height, glcontext::ColorFormat format,
             std::size_t frameCount, Failure* failure);
  bool Resize(std::uint32_t width, std::uint32_t height, std::string* error);

  // Hot reload: every link in `which` takes `fresh` as its module (a new build of the file it
  // ran) and a new instance of it over the chain's viewport, which is handed the old
  // instance's values by name (InstanceSession::CarryValuesFrom; the --set settings are not
  // sent again). All the instances start before any link changes: when one does not, no link
  // changes and `error` says why. `kept[k]` answers the names carried to link which[k]. The GL
  // context must be current; Start must have run.
  client::StartStatus ReplaceModule(const std::vector<std::size_t>& which,
                                    const std::shared_ptr<client::PluginModule>& fresh,
                                    std::vector<std::vector<std::string>>* kept,
                                    std::string* error);

  // One frame through every link: the first is handed `firstInputs`, link i the previous
  // output and then `furtherInputs[i]` (when the vector has an entry for it); the last draws
  // into `target`. `linkDrawn(i)`, when given, is called after each link's DrawFrame. On a
  // refusal answers the status with `failedLink` and `error` set (see InstanceSession).
  client::DrawStatus Draw(const std::vector<const TextureInfo*>& firstInputs,
                          const std::vector<std::vector<const TextureInfo*>>& furtherInputs,
                          std::uint32_t target, const client::FrameClock& clock,
                          std::size_t* failedLink, std::string* error,
                          const std::function<void(std::size_t)>& linkDrawn = nullptr);
  // The GL errors of the last Draw, one line per link that raised any; "" when none.
  std::string GLErrors() const;

  // Ends every instance (last first) and deletes the framebuffers; the modules stay loaded. The
  // GL context must still be current: a command declares its GLSession before its Chain.
  void End();

 private:
  std::vector<std::unique_ptr<ChainLink>> links;
  std::uint32_t width = 0, height = 0;
  glcontext::ColorFormat format = glcontext::ColorFormat::kRGBA8;
};

}  // namespace plughost
