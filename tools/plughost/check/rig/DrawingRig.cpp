/*
 * Builds the bench the checks draw on and the helpers around it. DrawingRig::Create makes the host
 * framebuffer and one input texture per needed input, each holding the test picture, and Frame
 * hands them to a session as a FrameInput. StartSession and CreateAndIntroduce bring an instance
 * up, MakeRig and StartOnBench make a bench first, and Draw and DrawClean run one frame on it.
 * These note their calls in the check's context before making them, and on a refusal they fail the
 * check with what the module logged during the call. The text helpers turn sizes, viewports and
 * pixel buffers into the wording of those failures.
 */
#include "tools/plughost/check/rig/DrawingRig.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/plughost/pictures/Picture.h"
#include "tools/plughost/platform/PlughostIdentity.h"

namespace plughost::check {

namespace {

// More inputs than this are not handed even to a module whose minimum is higher.
constexpr std::uint32_t kMostInputs = 8;
// Channel names by their index within a pixel, for FirstUnusable's message.
constexpr const char* kChannels[] = {"red", "green", "blue", "alpha"};

}  // namespace

// A minimum of 0 with a maximum of 3 gives 1 input, a minimum of 12 gives 8, and a module whose
// maximum is 0 gets none.
std::uint32_t InputsFor(const client::ModuleIdentity& identity) {
  std::uint32_t count = identity.minimumInputs;
  if (count == 0 && identity.maximumInputs > 0) count = 1;
  return std::min(count, kMostInputs);
}

bool DrawingRig::Create(const client::ModuleIdentity& identity, std::uint32_t width,
                        std::uint32_t height, std::string* error) {
  // A default RigShape apart from its size: no margin, RGBA8, and inputs exactly the picture's
  // size.
  RigShape plain;
  plain.width = width;
  plain.height = height;
  return Create(identity, plain, error);
}

bool DrawingRig::Create(const client::ModuleIdentity& identity, const RigShape& wanted,
                        std::string* error) {
  shape = wanted;
  // The framebuffer takes the margin on both sides, so 64x48 with a margin of 16,12 makes 96x72.
  // The inputs are rebuilt only after it is made, so a failure here returns before touching them.
  if (!target.Create(shape.width + 2 * shape.marginX, shape.height + 2 * shape.marginY,
                     shape.format, error)) {
    return false;
  }
  const Picture picture = MakeTestPicture(shape.width, shape.height);
  inputs.clear();
  infos.clear();
  for (std::uint32_t i = 0; i < InputsFor(identity); ++i) {
    inputs.push_back(std::make_unique<InputTexture>());
    // The max turns a hardware size of 0, or one smaller than the picture, into the picture's
    // size; 100x60 asking for 128x64 allocates 128x64.
    inputs.back()->Create(shape.width, shape.height,
                          std::max(shape.width, shape.inputHardwareWidth),
                          std::max(shape.height, shape.inputHardwareHeight), kOutsidePicture);
    inputs.back()->Upload(picture.rgba.data(), true);
    // The textures sit on the heap behind unique_ptr, so growing `inputs` does not move them and
    // these pointers stay valid while the bench holds them.
    infos.push_back(&inputs.back()->Info());
  }
  return true;
}

FrameInput DrawingRig::Frame() const {
  // When the module takes no inputs, the info pointer is null rather than the data of an empty
  // vector.
  return FrameInput{static_cast<std::uint32_t>(infos.size()), 0,
                    infos.empty() ? nullptr : infos.data(), target.Name()};
}

std::string DrawingRig::Describe() const {
  std::string text = SizeText(Width(), Height());
  if (shape.marginX > 0 || shape.marginY > 0) {
    text += " at " + std::to_string(shape.marginX) + "," + std::to_string(shape.marginY) +
            " of a " + SizeText(TargetWidth(), TargetHeight()) + " framebuffer";
  }
  // Only a hardware size larger than the picture is mentioned, since one of 0 or smaller is the
  // picture's own size.
  if (shape.inputHardwareWidth > Width() || shape.inputHardwareHeight > Height()) {
    text += " in " +
            SizeText(std::max(Width(), shape.inputHardwareWidth),
                     std::max(Height(), shape.inputHardwareHeight)) +
            " input textures";
  }
  return text + (shape.format == glcontext::ColorFormat::kRGBA16F   ? " (RGBA16F)"
                 : shape.format == glcontext::ColorFormat::kRGBA32F ? " (RGBA32F)"
                                                                    : " (RGBA8)");
}

void DrawingRig::Fill(const float rgba[4]) {
  glBindFramebuffer(GL_FRAMEBUFFER, target.Name());
  glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  // Puts the clear colour back to zero and binds framebuffer 0, so the fill's colour and binding
  // do not stay in GL state.
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

std::vector<std::uint8_t> DrawingRig::Pixels() {
  // Widened to size_t before multiplying so that a large framebuffer's byte count does not wrap in
  // 32 bits; each pixel takes four bytes.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(TargetWidth()) * TargetHeight() * 4);
  target.ReadBack(rgba.data(), false);
  return rgba;
}

std::string SizeText(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

std::string PixelDifference(const std::vector<std::uint8_t>& first,
                            const std::vector<std::uint8_t>& second, std::uint32_t width) {
  // Compares only as far as the shorter buffer reaches, so buffers that differ only in length give
  // "".
  for (std::size_t i = 0; i < first.size() && i < second.size(); ++i) {
    if (first[i] == second[i]) continue;
    // With width 4, byte 30 is pixel 7, reported at 3,1 with channel 2.
    const std::size_t pixel = i / 4;
    char text[128];
    std::snprintf(text, sizeof text, "pixel %zu,%zu (from the bottom) channel %zu: %u, then %u",
                  pixel % width, pixel / width, i % 4, first[i], second[i]);
    return text;
  }
  return "";
}

std::string FirstUnusable(const std::vector<float>& pixels, std::uint32_t width) {
  for (std::size_t pixel = 0; pixel * 4 < pixels.size(); ++pixel) {
    const float* rgba = &pixels[pixel * 4];
    std::string wrong;
    for (int channel = 0; channel < 4; ++channel) {
      // Red, green and blue only need to be finite, while alpha must also lie within 0 to 1, so a
      // red of 2.5 passes and an alpha of 1.5 does not.
      const bool usable = std::isfinite(rgba[channel]) &&
                          (channel < 3 || (rgba[channel] >= 0.0f && rgba[channel] <= 1.0f));
      if (!usable)
        wrong += (wrong.empty() ? "" : ", ") + std::string(kChannels[channel]) + " " +
                 Number(rgba[channel]);
    }
    if (wrong.empty()) continue;
    // Every failing channel of the first bad pixel is named, and then the search stops; with width
    // 8, pixel 21 is reported at 5,2.
    return "pixel " + std::to_string(pixel % width) + "," + std::to_string(pixel / width) +
           " (from the bottom): " + wrong;
  }
  return "";
}

std::string ViewportText(const ViewportRect& viewport) {
  return std::to_string(viewport.x) + "," + std::to_string(viewport.y) + " " +
         SizeText(viewport.width, viewport.height);
}

// Every StartSession overload ends in the last one: the size overloads make a viewport at 0,0, and
// the module defaults to the check's own.
bool StartSession(CheckContext& context, client::InstanceSession* session, std::uint32_t width,
                  std::uint32_t height) {
  return StartSession(context, session, ViewportRect{0, 0, width, height});
}

bool StartSession(CheckContext& context, client::PluginModule& module,
                  client::InstanceSession* session, std::uint32_t width, std::uint32_t height) {
  return StartSession(context, module, session, ViewportRect{0, 0, width, height});
}

bool StartSession(CheckContext& context, client::InstanceSession* session,
                  const ViewportRect& viewport) {
  return StartSession(context, context.Module(), session, viewport);
}

bool StartSession(CheckContext& context, client::PluginModule& module,
                  client::InstanceSession* session, const ViewportRect& viewport) {
  std::string error;
  // The log's length is taken before the calls, so a failure quotes only what the module logged
  // while starting.
  const std::size_t logged = client::ModuleLog::Count();
  if (CreateAndIntroduce(context, module, session, viewport, &error)) return true;
  context.Fail("an instance", error + LoggedSince(logged));
  return false;
}

bool CreateAndIntroduce(CheckContext& context, client::PluginModule& module,
                        client::InstanceSession* session, const ViewportRect& viewport,
                        std::string* error) {
  // Each call is noted before it is made, so if a call never returns, the last noted call is the
  // one in progress.
  context.Call("CreateInstance " + ViewportText(viewport));
  // SendHostIdentity is tried only when an instance was made.
  if (session->Create(module, viewport, error) != client::StartStatus::kStarted) return false;
  context.Call("SendHostIdentity plughost");
  return session->Introduce(kHostIdentity, {}, 0, error) == client::StartStatus::kStarted;
}

std::string LoggedSince(std::size_t mark) {
  std::vector<std::string> lines;
  // Trailing breaks are stripped first. Each inner break then splits the entry, dropping a \r
  // before it, so "a\r\nb\n" gives the lines "a" and "b". An entry that held only a break still
  // counts as one empty quoted line.
  for (std::string logged : client::ModuleLog::LinesFrom(mark)) {
    while (!logged.empty() && (logged.back() == '\n' || logged.back() == '\r')) logged.pop_back();
    // A line the module broke itself is quoted as the lines it shows.
    std::size_t start = 0;
    for (std::size_t end; (end = logged.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::size_t cut = end > start && logged[end - 1] == '\r' ? end - 1 : end;
      lines.push_back(logged.substr(start, cut - start));
    }
    lines.push_back(logged.substr(start));
  }
  if (lines.empty()) return "";
  if (lines.size() == 1) return "; the module logged \"" + lines.front() + "\"";
  std::string text = "; the module logged:";
  for (const std::string& line : lines) text += "\n  \"" + line + "\"";
  return text;
}

bool MakeRig(CheckContext& context, const RigShape& shape, DrawingRig* bench) {
  std::string error;
  if (bench->Create(context.Module().Identity(), shape, &error)) return true;
  // The message names the viewport's size, not the framebuffer's size with its margin.
  context.Fail("a host framebuffer of " + SizeText(shape.width, shape.height), error);
  return false;
}

bool MakeRig(CheckContext& context, std::uint32_t width, std::uint32_t height, DrawingRig* bench) {
  RigShape shape;
  shape.width = width;
  shape.height = height;
  return MakeRig(context, shape, bench);
}

bool StartOnBench(CheckContext& context, const RigShape& shape, DrawingRig* bench,
                  client::InstanceSession* session) {
  // The session starts only when the bench was made, and it runs over the bench's viewport, so the
  // margin offsets the instance.
  return MakeRig(context, shape, bench) && StartSession(context, session, bench->Viewport());
}

bool Draw(CheckContext& context, client::InstanceSession& session, DrawingRig& bench,
          double seconds, const std::string& after) {
  char call[64];
  // %g keeps the time short within 64 bytes: 2.5 seconds is noted as "SendHostTime 2.5,
  // DrawFrame".
  std::snprintf(call, sizeof call, "SendHostTime %g, DrawFrame", seconds);
  context.Call(call);
  client::FrameClock clock;
  clock.hostSeconds = seconds;
  std::string error;
  const std::size_t logged = client::ModuleLog::Count();
  if (session.DrawFrame(bench.Frame(), clock, &error) == client::DrawStatus::kDrawn) return true;
  // The session's own reason is kept when it gave one; the generic message is built only when it
  // did not.
  if (error.empty()) {
    error = "DrawFrame at " + bench.Describe() + " answered failure";
    if (!after.empty()) error += " after " + after;
  }
  context.Fail("DrawFrame succeeds", error + LoggedSince(logged));
  return false;
}

bool DrawClean(CheckContext& context, client::InstanceSession& session, DrawingRig& bench,
               double seconds, const std::string& after) {
  if (!Draw(context, session, bench, seconds, after)) return false;
  // GL errors are read only after a frame was drawn, because a failed Draw has already failed the
  // check.
  if (session.GLErrors().empty()) return true;
  std::string where = "DrawFrame at " + bench.Describe();
  if (!after.empty()) where += " after " + after;
  context.Fail("no GL error after DrawFrame", session.GLErrors() + " after " + where);
  return false;
}

}  // namespace plughost::check
