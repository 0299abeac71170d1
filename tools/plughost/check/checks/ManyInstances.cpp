// Instances alive at once keep to themselves: each is given settings of its own (drawn from the
// seed), the writes interleaved across instances, frames drawn round-robin. Each must read back
// what the same writes read back on a lone instance, and draw the pixels a lone instance with
// the same settings draws (each instance's settings are first drawn alone). A module that keeps
// an instance's values or state in module-wide storage fails here, naming the instance and the
// parameter or pixel. A module whose lone instances already differ with the same settings (noise
// seeded per instance, on purpose) gets a warning showing where, instead of the pixel comparison;
// its values are still held to. 2 instances at level 3, up to 16 at level 10.
#include <algorithm>
#include <memory>

#include "tools/plughost/check/rig/DrawingRig.h"
#include "tools/plughost/check/rig/Registry.h"
#include "tools/plughost/check/rig/Values.h"

namespace plughost::check {
namespace {

constexpr int kAlive[] = {0, 0, 0, 2, 3, 4, 6, 8, 10, 12, 16};
constexpr int kRounds = 2;  // frames each instance draws, alone and beside the others
constexpr double kTime = 1.25;
constexpr std::uint32_t kWidth = 64, kHeight = 48;

// What one instance's settings give on an instance of its own.
struct Alone {
  Settings settings;
  std::vector<std::string> readBack;  // as ReadBack words it
  std::vector<std::uint8_t> pixels;
};

// Each setting's parameter as the instance reads it now: "0.25", or "nothing (failed)".
std::vector<std::string> ReadBack(CheckContext& context, client::InstanceSession& session,
                                  const Settings& settings) {
  std::vector<std::string> values;
  for (const auto& [parameter, written] : settings) {
    (void)written;
    context.Call(ReadCall(*parameter));
    float value = 0.0f;
    std::string text;
    values.push_back(session.ReadValue(*parameter, &value, &text) ? Number(value)
                                                                  : "nothing (failed)");
  }
  return values;
}

void Write(CheckContext& context, client::InstanceSession& session,
           const std::pair<const client::ParameterInfo*, float>& setting) {
  context.Call(WriteCall(*setting.first, setting.second));
  session.WriteFloat(setting.first->id, setting.second);
}

bool DrawAlone(CheckContext& context, DrawingRig& bench, Alone* alone) {
  client::InstanceSession session;
  if (!StartSession(context, &session, kWidth, kHeight)) return false;
  for (const auto& setting : alone->settings) Write(context, session, setting);
  alone->readBack = ReadBack(context, session, alone->settings);
  for (int round = 0; round < kRounds; ++round) {
    if (!Draw(context, session, bench, kTime)) return false;
  }
  alone->pixels = bench.Pixels();
  context.Call("DestroyInstance");
  session.End();
  return true;
}

std::string Instance(std::size_t index, std::size_t count) {
  return "instance " + std::to_string(index + 1) + " of " + std::to_string(count);
}

// Every setting written to every instance, the instances taking turns for each parameter.
void WriteInterleaved(CheckContext& context,
                      std::vector<std::unique_ptr<client::InstanceSession>>& sessions,
                      const std::vector<Alone>& alone) {
  for (std::size_t setting = 0; setting < alone[0].settings.size(); ++setting) {
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      Write(context, *sessions[i], alone[i].settings[setting]);
    }
  }
}

bool ReadsOwnValues(CheckContext& context,
                    std::vector<std::unique_ptr<client::InstanceSession>>& sessions,
                    const std::vector<Alone>& alone) {
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    const std::vector<std::string> read = ReadBack(context, *sessions[i], alone[i].settings);
    for (std::size_t k = 0; k < read.size(); ++k) {
      if (read[k] == alone[i].readBack[k]) continue;
      const client::ParameterInfo& parameter = *alone[i].settings[k].first;
      context.Fail(Instance(i, sessions.size()) + " reads back its own values, as alone",
                   Instance(i, sessions.size()) + ": " + parameter.name + " (" +
                       std::to_string(parameter.id) + ") reads back " + read[k] +
                       "; alone, after the same writes, it read back " + alone[i].readBack[k]);
      return false;
    }
  }
  return true;
}

// Frames drawn round-robin; each instance's last picture in `pixels` when given. False when a
// frame failed (the failure is reported).
bool DrawRounds(CheckContext& context,
                std::vector<std::unique_ptr<client::InstanceSession>>& sessions, DrawingRig& bench,
                std::vector<std::vector<std::uint8_t>>* pixels = nullptr) {
  for (int round = 0; round < kRounds; ++round) {
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      if (!Draw(context, *sessions[i], bench, kTime)) return false;
      if (pixels) (*pixels)[i] = bench.Pixels();
    }
  }
  return true;
}

bool DrawsAsAlone(CheckContext& context,
                  std::vector<std::unique_ptr<client::InstanceSession>>& sessions,
                  DrawingRig& bench, const std::vector<Alone>& alone) {
  std::vector<std::vector<std::uint8_t>> pixels(sessions.size());
  if (!DrawRounds(context, sessions, bench, &pixels)) return false;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    const std::string difference = PixelDifference(alone[i].pixels, pixels[i], kWidth);
    if (difference.empty()) continue;
    context.Fail(
        "each instance draws the pixels it draws alone with the same settings",
        Instance(i, sessions.size()) + ": " + difference + " (alone, then beside the others)");
    return false;
  }
  return true;
}

// How many pixels of two pictures of the same size differ in any channel.
std::size_t DifferingPixels(const std::vector<std::uint8_t>& first,
                            const std::vector<std::uint8_t>& second) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 3 < first.size() && i + 3 < second.size(); i += 4) {
    if (!std::equal(first.begin() + i, first.begin() + i + 4, second.begin() + i)) ++count;
  }
  return count;
}

// Draws a second lone instance with the first one's settings; when its pixels differ, the module
// draws each instance its own (a seed per instance): that is warned of, and false is answered,
// as pixels beside the others can then not be held to the lone ones. `same` is false then.
bool LoneTwinsAgree(CheckContext& context, DrawingRig& bench, const Alone& first, bool* same) {
  Alone twin{first.settings, {}, {}};
  context.Begin();
  if (!DrawAlone(context, bench, &twin)) return false;
  const std::string difference = PixelDifference(first.pixels, twin.pixels, kWidth);
  *same = difference.empty();
  if (*same) return true;
  const std::size_t differing = DifferingPixels(first.pixels, twin.pixels);
  context.Warn("two instances with the same settings, each alone, draw different pixels: " +
               std::to_string(differing) + " of " + std::to_string(kWidth * kHeight) +
               " differ, the first at " + difference +
               " (the first instance, then the second); each instance draws a picture of its own "
               "(noise seeded per instance?), so a host's layers of the same settings differ, and "
               "instances side by side are held to their values only");
  return true;
}

class ManyInstances final : public Check {
 public:
  CheckInfo Info() const override {
    return {"many-instances", "instances", 3,
            "instances alive at once keep their own values and pixels", true};
  }
  std::string Intensity(int level) const override {
    return std::to_string(kAlive[level]) + " instances";
  }
  void Run(CheckContext& context) const override {
    DrawingRig bench;
    if (!MakeRig(context, kWidth, kHeight, &bench)) return;
    std::vector<Alone> alone(static_cast<std::size_t>(kAlive[context.Level()]));
    for (Alone& one : alone) {
      one.settings = RandomSettings(context.Module().Parameters(), context.Rng());
      context.Begin();
      if (!DrawAlone(context, bench, &one)) return;
    }
    bool twinsAgree = true;
    if (!LoneTwinsAgree(context, bench, alone[0], &twinsAgree)) return;
    context.Begin();
    std::vector<std::unique_ptr<client::InstanceSession>> sessions;
    for (std::size_t i = 0; i < alone.size(); ++i) {
      sessions.push_back(std::make_unique<client::InstanceSession>());
      if (!StartSession(context, sessions.back().get(), kWidth, kHeight)) return;
    }
    WriteInterleaved(context, sessions, alone);
    if (!ReadsOwnValues(context, sessions, alone)) return;
    if (twinsAgree) {
      DrawsAsAlone(context, sessions, bench, alone);
    } else {
      DrawRounds(context, sessions, bench);
    }
  }
};

CHECK_REGISTER(ManyInstances);

}  // namespace
}  // namespace plughost::check
