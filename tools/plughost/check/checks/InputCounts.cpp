// A module that takes a varying number of inputs draws with each count it reports, and a mixer
// draws with inputs of different sizes: each count from the minimum to the maximum (at most 8
// above the minimum), DrawFrame succeeding with no GL error. From the second input on, each
// texture has a size of its own (twice the output's, then half of it, in turn): a host hands
// a mixer whatever its layers hold. Sources and effects take one count, the one every other
// check hands them: skipped with that reason.
#include <algorithm>
#include <memory>

#include "client/HostGLState.h"
#include "client/ModuleKind.h"
#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/check/rig/Registry.h"
#include "tools/plughost/gl/InputTexture.h"
#include "tools/plughost/pictures/Picture.h"

namespace plughost::check {
namespace {

constexpr std::uint32_t kWidth = 64, kHeight = 48;
constexpr std::uint32_t kMostCountsAboveMinimum = 8;

// The size of input `index`: the output's for the first, then twice and half of it in turn.
std::pair<std::uint32_t, std::uint32_t> InputSize(std::uint32_t index) {
  if (index == 0) return {kWidth, kHeight};
  return index % 2 == 1 ? std::make_pair(kWidth * 2, kHeight * 2)
                        : std::make_pair(kWidth / 2, kHeight / 2);
}

class InputTextures {
 public:
  void Create(std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const auto [width, height] = InputSize(i);
      const Picture picture = MakeTestPicture(width, height);
      textures.push_back(std::make_unique<InputTexture>());
      textures.back()->Create(width, height);
      textures.back()->Upload(picture.rgba.data(), true);
      infos.push_back(&textures.back()->Info());
    }
  }
  // The first `count` inputs, over `framebuffer`.
  FrameInput Frame(std::uint32_t count, std::uint32_t framebuffer) const {
    return FrameInput{count, 0, count == 0 ? nullptr : infos.data(), framebuffer};
  }
  std::string Sizes(std::uint32_t count) const {
    std::string text;
    for (std::uint32_t i = 0; i < count; ++i) {
      text += (i ? ", " : "") + SizeText(infos[i]->width, infos[i]->height);
    }
    return text;
  }

 private:
  std::vector<std::unique_ptr<InputTexture>> textures;
  std::vector<const TextureInfo*> infos;
};

class InputCounts final : public Check {
 public:
  CheckInfo Info() const override {
    return {"input-counts", "frames", 3, "every input count a module takes, of different sizes",
            true};
  }
  void Run(CheckContext& context) const override {
    const client::ModuleIdentity& identity = context.Module().Identity();
    const client::ModuleKind kind = client::KindOf(identity.minimumInputs, identity.maximumInputs);
    if (kind == client::ModuleKind::kSource) {
      return context.Skip("a source takes no input, as every other check hands it");
    }
    if (kind == client::ModuleKind::kEffect) {
      return context.Skip("an effect takes exactly one input, which every other check hands it");
    }
    if (identity.maximumInputs < identity.minimumInputs) {
      return context.Skip("the module's maximum input count is below its minimum (identity-kind)");
    }
    const std::uint32_t lowest = identity.minimumInputs;
    const std::uint32_t highest =
        std::min(identity.maximumInputs, lowest + kMostCountsAboveMinimum);
    DrawingRig bench;
    std::string error;
    if (!bench.Create(identity, kWidth, kHeight, &error)) {
      return context.Fail("a host framebuffer", error);
    }
    InputTextures inputs;
    inputs.Create(highest);
    client::InstanceSession session;
    if (!StartSession(context, &session, kWidth, kHeight)) return;
    for (std::uint32_t count = lowest; count <= highest; ++count) {
      if (!DrawWith(context, session, inputs, count, bench.Frame().hostFramebuffer)) return;
    }
  }

 private:
  static bool DrawWith(CheckContext& context, client::InstanceSession& session,
                       const InputTextures& inputs, std::uint32_t count,
                       std::uint32_t framebuffer) {
    const std::string call = "SendHostTime 0, DrawFrame with " + std::to_string(count) +
                             (count == 1 ? " input" : " inputs") +
                             (count ? " (" + inputs.Sizes(count) + ")" : "");
    context.Call(call);
    client::FrameClock clock;
    std::string error;
    const std::size_t logged = client::ModuleLog::Count();
    if (session.DrawFrame(inputs.Frame(count, framebuffer), clock, &error) !=
        client::DrawStatus::kDrawn) {
      context.Fail(
          "DrawFrame succeeds with every input count the module reports, inputs of any size",
          (error.empty() ? "DrawFrame answered failure" : error) + LoggedSince(logged));
      return false;
    }
    if (!session.GLErrors().empty()) {
      context.Fail("no GL error after DrawFrame", session.GLErrors());
      return false;
    }
    return true;
  }
};

CHECK_REGISTER(InputCounts);

}  // namespace
}  // namespace plughost::check
