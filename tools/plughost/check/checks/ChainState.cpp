// Each link of a chain leaves the next the GL state a host hands over. The chain is drawn as
// plughost's commands draw it: each link an instance, all but the last drawing into a host
// framebuffer that the next link reads as its first input (a later mixer gets the test picture
// on its further inputs). After every link's DrawFrame the state is judged as gl-state judges
// one module's: a host that stacks modules without setting every piece of state between them
// hands one link's leftovers to the next. Each DrawFrame must succeed with no GL error.
// Level 2: 2 frames at 64x48 in RGBA8; from level 5 `level` frames; from level 6 RGBA16F too.
#include "client/HostGLState.h"
#include "tools/plughost/chain/Chain.h"
#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/check/rig/Registry.h"
#include "tools/plughost/check/rig/StateJudge.h"

namespace plughost::check {
namespace {

constexpr std::uint32_t kWidth = 64, kHeight = 48;

int FramesAt(int level) {
  return level >= 5 ? level : 2;
}

// The test picture, for the further inputs of later links.
class FurtherInputs {
 public:
  bool Create(std::string* error) {
    client::ModuleIdentity effect;
    effect.minimumInputs = effect.maximumInputs = 1;
    return picture.Create(effect, kWidth, kHeight, error);
  }
  // For each link, the picture on every input it needs after the previous link's output.
  std::vector<std::vector<const TextureInfo*>> For(Chain& chain) const {
    std::vector<std::vector<const TextureInfo*>> inputs(chain.Size());
    for (std::size_t i = 1; i < chain.Size(); ++i) {
      const std::uint32_t needed = chain.Link(i).module->Identity().minimumInputs;
      for (std::uint32_t k = 1; k < needed; ++k)
        inputs[i].push_back(picture.Frame().inputTextures[0]);
    }
    return inputs;
  }

 private:
  DrawingRig picture;
};

class ChainState final : public Check {
 public:
  CheckInfo Info() const override {
    return {"chain-state", kChainGroup, 2,
            "each link of a chain leaves the next the state a host hands over", true};
  }
  std::string Intensity(int level) const override {
    return std::to_string(FramesAt(level)) + " frames" + (level >= 6 ? ", RGBA8 and RGBA16F" : "");
  }
  void Run(CheckContext& context) const override {
    if (context.ChainFiles().empty()) return context.Skip("no chain given (--then MODULE)");
    for (const glcontext::ColorFormat format :
         {glcontext::ColorFormat::kRGBA8, glcontext::ColorFormat::kRGBA16F}) {
      if (format != glcontext::ColorFormat::kRGBA8 && context.Level() < 6) break;
      if (!DrawChain(context, format)) return;
    }
  }

 private:
  static bool DrawChain(CheckContext& context, glcontext::ColorFormat format) {
    context.Begin();
    std::vector<LinkRequest> requests;
    for (const std::string& file : context.ChainFiles()) requests.push_back({file, {}, {}});
    Chain chain;
    DrawingRig bench;
    FurtherInputs further;
    std::string error;
    if (!bench.Create(context.Module().Identity(), kWidth, kHeight, &error) ||
        !further.Create(&error)) {
      context.Fail("host framebuffers", error);
      return false;
    }
    client::ModuleLog::SetEcho(false);
    Failure failure;
    if (!chain.Load(requests, client::Loading::kShared, nullptr, &failure)) {
      context.Fail("every link of the chain loads", failure.message);
      return false;
    }
    StateJudge judge(context, 16);
    const ViewportRect viewport{0, 0, kWidth, kHeight};
    judge.HandOver(bench.Frame().hostFramebuffer, viewport);  // reads the defaults
    context.Call("CreateInstance 0,0 64x48 for each of " + std::to_string(chain.Size()) + " links");
    if (!chain.Start(kWidth, kHeight, format, FramesAt(context.Level()), &failure)) {
      context.Fail("every link starts an instance", failure.message);
      return false;
    }
    const FrameInput first = bench.Frame();
    const std::vector<const TextureInfo*> firstInputs(
        first.inputTextures, first.inputTextures + first.inputTextureCount);
    for (int frame = 0; frame < FramesAt(context.Level()); ++frame) {
      if (!DrawFrame(context, chain, judge, firstInputs, further.For(chain), bench, frame))
        return false;
    }
    return true;
  }

  // One frame through the chain, the state judged after each link.
  static bool DrawFrame(CheckContext& context, Chain& chain, StateJudge& judge,
                        const std::vector<const TextureInfo*>& firstInputs,
                        const std::vector<std::vector<const TextureInfo*>>& furtherInputs,
                        DrawingRig& bench, int frame) {
    bool stateKept = true;
    auto judgeLink = [&](std::size_t i) {
      const GLStateSnapshot after = judge.Take();
      const std::uint32_t target =
          i + 1 < chain.Size() ? chain.Link(i).output.Name() : bench.Frame().hostFramebuffer;
      judge.HandOver(target, {0, 0, kWidth, kHeight});
      stateKept = stateKept && judge.Judge(after, "DrawFrame of " + chain.LinkName(i));
    };
    client::FrameClock clock;
    clock.frame = static_cast<std::size_t>(frame);
    clock.hostSeconds = 0.04 * frame;
    context.Call("frame " + std::to_string(frame) + ": SendHostTime, DrawFrame on each link");
    std::size_t failedLink = 0;
    std::string error;
    const client::DrawStatus status =
        chain.Draw(firstInputs, furtherInputs, bench.Frame().hostFramebuffer, clock, &failedLink,
                   &error, judgeLink);
    if (status != client::DrawStatus::kDrawn) {
      context.Fail("DrawFrame succeeds on every link", chain.LinkName(failedLink) + ": " + error);
      return false;
    }
    if (!stateKept) return false;
    if (!chain.GLErrors().empty()) {
      context.Fail("no GL error after any link's DrawFrame", chain.GLErrors());
      return false;
    }
    return true;
  }
};

CHECK_REGISTER(ChainState);

}  // namespace
}  // namespace plughost::check
