// Where the checks draw frames, as plughost render does: an RGBA8 host framebuffer of the
// instance's size and the inputs the module takes, each the built-in test picture. Draw runs one
// frame of an instance session and notes it in the check's calls. Needs the GL context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/InstanceSession.h"
#include "tools/plughost/HostFramebuffer.h"
#include "tools/plughost/InputTexture.h"
#include "tools/plughost/check/CheckContext.h"

namespace plughost::check {

// How many inputs the checks hand a module: its minimum, and one when it takes one but needs
// none.
std::uint32_t InputsFor(const client::ModuleIdentity& identity);

class FrameBench {
 public:
  // False with one line of reason when the framebuffer cannot be made.
  bool Create(const client::ModuleIdentity& identity, std::uint32_t width, std::uint32_t height,
              std::string* error);
  FrameInput Frame() const;
  std::uint32_t Width() const { return target.Width(); }
  std::uint32_t Height() const { return target.Height(); }
  // The framebuffer's picture, RGBA8, bottom row first.
  std::vector<std::uint8_t> Pixels();

 private:
  HostFramebuffer target;
  std::vector<std::unique_ptr<InputTexture>> inputs;
  std::vector<const TextureInfo*> infos;
};

// "64x48"
std::string SizeText(std::uint32_t width, std::uint32_t height);

// "" when two pictures of `width` pixels a row are equal; else where they first differ:
// "pixel 3,5 (from the bottom) channel 1: 64, then 128".
std::string PixelDifference(const std::vector<std::uint8_t>& first,
                            const std::vector<std::uint8_t>& second, std::uint32_t width);

// Starts `session` of `module` (the check's module when not given) over 0,0,width,height with
// no settings, noting the calls. False after failing the check when the module refuses.
bool StartSession(CheckContext& context, client::InstanceSession* session, std::uint32_t width,
                  std::uint32_t height);
bool StartSession(CheckContext& context, client::PluginModule& module,
                  client::InstanceSession* session, std::uint32_t width, std::uint32_t height);

// One frame at `seconds` into `bench`, noted as "SendHostTime T, DrawFrame". False after failing
// the check when DrawFrame fails; GL errors are the caller's to read (session.GLErrors()).
bool Draw(CheckContext& context, client::InstanceSession& session, FrameBench& bench,
          double seconds);

}  // namespace plughost::check
