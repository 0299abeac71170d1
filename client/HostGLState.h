// The GL state a host hands a module at DrawFrame, set in one place: the host's framebuffer
// bound for drawing and reading, the viewport (and scissor box) over the output, and every other
// piece of state a module may read at its default. Called before every DrawFrame, and before
// the host draws anything of its own after a module has run. The pieces and their defaults are
// those GLStatePieces.h describes.
#pragma once

#include <cstdint>
#include <string>

#include "host/HostInterface.h"

namespace client {

// Needs a current GL context whose entry points are loaded.
void ResetGLState(std::uint32_t framebuffer, const ViewportRect& viewport);

// Any GL error since the last call, as text ("" when none); clears the error flags.
std::string TakeGLErrors();

}  // namespace client
