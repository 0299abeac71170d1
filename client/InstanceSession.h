// One instance of a module as a host holds it; every call on the instance goes through here.
// Start creates it over a viewport, tells it who the host is and sends the settings' first
// values; DrawFrame is one frame's host steps (ramped values, host time, tempo, the GL state a
// host hands over, DrawFrame, the GL errors after it); CarryValuesFrom copies values by name from
// another instance (hot reload); End destroys it. The module's GL context must be current for
// every call, the destructor included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/ParameterSetting.h"
#include "client/PluginModule.h"
#include "host/HostInterface.h"

namespace client {

struct HostIdentity {
  const char* name;
  const char* version;
};

enum class StartStatus {
  kStarted,
  kNotCreated,       // CreateInstance answered no instance
  kIdentityRefused,  // SendHostIdentity failed
  kSettingRefused,   // WriteParameter refused a setting's first value
};

enum class DrawStatus {
  kDrawn,
  kSettingRefused,  // WriteParameter refused a ramped value: `error` names it
  kFrameRefused,    // DrawFrame failed
};

// What the host tells an instance with one frame.
struct FrameClock {
  std::size_t frame = 0;        // the frame's index in the run, for ramped settings
  double hostSeconds = 0.0;     // SendHostTime
  float beatsPerMinute = 0.0f;  // above 0: SendTempo with the bar phase below
  float barPhase = 0.0f;
};

class InstanceSession {
 public:
  InstanceSession() = default;
  ~InstanceSession() { End(); }
  InstanceSession(const InstanceSession&) = delete;
  InstanceSession& operator=(const InstanceSession&) = delete;

  // Creates the instance over `viewport`, sends the host identity and every setting's value for
  // frame 0 of a run of `frameCount` frames (0: ramps stay at their start). On any failure the
  // instance is gone again and `error` holds one line naming the refused step.
  StartStatus Start(PluginModule& module, const ViewportRect& viewport, const HostIdentity& host,
                    const std::vector<ParameterSetting>& settings, std::size_t frameCount,
                    std::string* error);
  // Start's two steps, for a caller that notes each call as it is made: Create makes the
  // instance (CreateInstance only; kNotCreated when it answers none), Introduce sends the host
  // identity and the settings to it (ending the instance on failure).
  StartStatus Create(PluginModule& module, const ViewportRect& viewport, std::string* error);
  StartStatus Introduce(const HostIdentity& host, const std::vector<ParameterSetting>& settings,
                        std::size_t frameCount, std::string* error);
  bool Active() const { return handle != nullptr; }
  PluginModule& Module() const { return *module; }
  const ViewportRect& Viewport() const { return viewport; }
  // The module's instance pointer, for raw calls (PluginModule::Call); null when not started.
  void* Handle() const { return handle; }

  // ResizeInstance; the next frames are drawn over the new viewport.
  bool Resize(const ViewportRect& newViewport, std::string* error);
  // One frame: the ramped settings' values for `clock.frame`, the host time, the tempo, the GL
  // state a host hands over (ResetGLState), DrawFrame, and the GL errors raised meanwhile
  // (GLErrors). `frame` names the input textures and the framebuffer to draw into.
  DrawStatus DrawFrame(const FrameInput& frame, const FrameClock& clock, std::string* error);
  // The GL errors flagged during the last DrawFrame call, as TakeGLErrors words; "" when none.
  const std::string& GLErrors() const { return glErrors; }

  bool WriteFloat(std::uint32_t id, float value);
  bool WriteText(std::uint32_t id, const char* text);
  bool ReadValue(const ParameterInfo& parameter, float* value, std::string* text) const;
  std::string DisplayText(std::uint32_t id) const;
  // Writes this instance's parameters the current values of `other`'s parameters of the same
  // name and kind; answers the names written, in this module's order.
  std::vector<std::string> CarryValuesFrom(const InstanceSession& other);

  // DestroyInstance, when there is an instance. False when the module answered failure (the
  // instance is dropped all the same: a host does not call it again).
  bool End();

 private:
  bool SendSettings(bool rampsOnly, std::size_t frame, std::string* error);

  PluginModule* module = nullptr;
  void* handle = nullptr;
  ViewportRect viewport{0, 0, 0, 0};
  std::vector<ParameterSetting> settings;
  std::size_t frameCount = 0;
  bool anyRamp = false;
  std::string glErrors;
};

}  // namespace client
