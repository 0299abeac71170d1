/*
 * Sets up and runs frames for the checks. FrameBench::Create makes an RGBA8 target and
 * InputsFor(identity) input textures, each holding the test picture; Frame hands them with the
 * target to DrawFrame, and Pixels reads the target back. StartSession and Draw note each call in
 * the check context before making it, so a failed check lists the calls that led there, then fail
 * the check with the session's error.
 */
#include "tools/plughost/check/FrameBench.h"

#include <algorithm>

#include "tools/plughost/Commands.h"
#include "tools/plughost/Picture.h"

namespace plughost::check {

namespace {

// More inputs than this are not handed even to a module whose minimum is higher.
constexpr std::uint32_t kMostInputs = 8;

}  // namespace

std::uint32_t InputsFor(const client::ModuleIdentity& identity) {
  std::uint32_t count = identity.minimumInputs;
  // Example: minimum 0 and maximum 2 give 1; a minimum of 12 is capped at 8, below what the module
  // needs.
  if (count == 0 && identity.maximumInputs > 0) count = 1;
  return std::min(count, kMostInputs);
}

bool FrameBench::Create(const client::ModuleIdentity& identity, std::uint32_t width,
                        std::uint32_t height, std::string* error) {
  if (!target.Create(width, height, glcontext::ColorFormat::kRGBA8, error)) return false;
  const Picture picture = MakeTestPicture(width, height);
  // Cleared so a second Create replaces the earlier inputs instead of adding to them.
  inputs.clear();
  infos.clear();
  for (std::uint32_t i = 0; i < InputsFor(identity); ++i) {
    inputs.push_back(std::make_unique<InputTexture>());
    inputs.back()->Create(width, height);
    inputs.back()->Upload(picture.rgba.data(), true);
    // The pointer targets the InputTexture itself, which unique_ptr keeps in place while `inputs`
    // grows.
    infos.push_back(&inputs.back()->Info());
  }
  return true;
}

FrameInput FrameBench::Frame() const {
  // With no inputs the frame hands a null list rather than an empty vector's data.
  return FrameInput{static_cast<std::uint32_t>(infos.size()), 0,
                    infos.empty() ? nullptr : infos.data(), target.Name()};
}

std::vector<std::uint8_t> FrameBench::Pixels() {
  // Four bytes a pixel for the RGBA8 target; the product is widened before multiplying.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(Width()) * Height() * 4);
  target.ReadBack(rgba.data(), false);
  return rgba;
}

std::string SizeText(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

std::string PixelDifference(const std::vector<std::uint8_t>& first,
                            const std::vector<std::uint8_t>& second, std::uint32_t width) {
  // Only the shorter length is compared, so pictures that agree that far read as equal.
  for (std::size_t i = 0; i < first.size() && i < second.size(); ++i) {
    if (first[i] == second[i]) continue;
    // Example: width 4 and i = 22 give pixel 5, so x 1, y 1, channel 2.
    const std::size_t pixel = i / 4;
    char text[128];
    std::snprintf(text, sizeof text, "pixel %zu,%zu (from the bottom) channel %zu: %u, then %u",
                  pixel % width, pixel / width, i % 4, first[i], second[i]);
    return text;
  }
  return "";
}

bool StartSession(CheckContext& context, client::InstanceSession* session, std::uint32_t width,
                  std::uint32_t height) {
  return StartSession(context, context.Module(), session, width, height);
}

bool StartSession(CheckContext& context, client::PluginModule& module,
                  client::InstanceSession* session, std::uint32_t width, std::uint32_t height) {
  context.Call("CreateInstance 0,0 " + SizeText(width, height));
  context.Call("SendHostIdentity plughost");
  std::string error;
  const client::StartStatus started =
      session->Start(module, {0, 0, width, height}, kHostIdentity, {}, 0, &error);
  if (started == client::StartStatus::kStarted) return true;
  context.Fail("an instance", error);
  return false;
}

bool Draw(CheckContext& context, client::InstanceSession& session, FrameBench& bench,
          double seconds) {
  char call[64];
  std::snprintf(call, sizeof call, "SendHostTime %g, DrawFrame", seconds);
  context.Call(call);
  client::FrameClock clock;
  // The clock carries only the time; no frame number or tempo is set.
  clock.hostSeconds = seconds;
  std::string error;
  if (session.DrawFrame(bench.Frame(), clock, &error) == client::DrawStatus::kDrawn) return true;
  // A failure with no message from the session still fails the check with a reason.
  context.Fail("DrawFrame succeeds", error.empty() ? "DrawFrame failed" : error);
  return false;
}

}  // namespace plughost::check
