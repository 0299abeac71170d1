// What plughost asks of the OpenGL renderer it runs on: the largest framebuffer it takes,
// and whether it draws on this processor.
#pragma once

#include <cstdint>
#include <string>

#include "tools/plughost/pictures/Picture.h"

namespace plughost {

// The largest width and height a framebuffer of this renderer can have: the smallest of its
// texture, renderbuffer and viewport limits.
std::uint32_t MaximumFramebufferSide();
// Empty when the renderer takes a framebuffer of width x height and plughost's picture limits
// do; else one line (SizeRefusal) that names `what` ("video 'clip.mp4'", "--size"), the size and
// the limit it passes.
std::string CheckFramebufferSize(const std::string& what, std::uint32_t width,
                                 std::uint32_t height);

// What an input picture drawn as it is may cost: plughost's own limits, with a side no larger
// than this renderer takes (the message then names the renderer's maximum).
PictureLimits RendererPictureLimits();

// True for Mesa's software renderers (llvmpipe, softpipe), which draw on this processor.
bool IsSoftwareRenderer();

}  // namespace plughost
