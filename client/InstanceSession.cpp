/*
 * Drives one instance's life against its module. Start is Create, which ends any earlier instance
 * and resets the session before CreateInstance, followed by Introduce, which stores the settings
 * and sends the identity and every setting's frame-0 value. DrawFrame sends the ramped values,
 * time and tempo, clears older GL errors, resets the handed-over GL state, draws, and keeps the
 * errors the module raised. Every method but End dereferences `module`, which only Create sets, so
 * Create must come first. End clears the handle whatever the module answers.
 */
#include "client/InstanceSession.h"

#include <algorithm>
#include <cmath>

#include "client/HostGLState.h"

namespace client {

StartStatus InstanceSession::Start(PluginModule& startModule, const ViewportRect& startViewport,
                                   const HostIdentity& host,
                                   const std::vector<ParameterSetting>& startSettings,
                                   std::size_t startFrameCount, std::string* error) {
  const StartStatus created = Create(startModule, startViewport, error);
  // When creation fails, Introduce is skipped and Create has already written `error`.
  if (created != StartStatus::kStarted) return created;
  return Introduce(host, startSettings, startFrameCount, error);
}

StartStatus InstanceSession::Create(PluginModule& startModule, const ViewportRect& startViewport,
                                    std::string* error) {
  // Ends the previous instance while `module` still points at its own module, so a reused session
  // never loses a live handle.
  End();
  module = &startModule;
  viewport = startViewport;
  // Cleared here so that a failed or not yet introduced start keeps no earlier start's settings or
  // ramps for DrawFrame.
  settings.clear();
  frameCount = 0;
  anyRamp = false;
  handle = module->CreateInstance(viewport);
  if (!handle) {
    *error = module->DisplayName() + " could not create an instance (CreateInstance failed)";
    return StartStatus::kNotCreated;
  }
  return StartStatus::kStarted;
}

StartStatus InstanceSession::Introduce(const HostIdentity& host,
                                       const std::vector<ParameterSetting>& startSettings,
                                       std::size_t startFrameCount, std::string* error) {
  settings = startSettings;
  frameCount = startFrameCount;
  // Cached so that DrawFrame skips the per-frame pass when no setting ramps.
  anyRamp = std::any_of(settings.begin(), settings.end(),
                        [](const ParameterSetting& setting) { return setting.ramp; });
  if (!module->SendHostIdentity(handle, host.name, host.version)) {
    *error = module->DisplayName() + " refused the host identity";
    End();
    return StartStatus::kIdentityRefused;
  }
  // Sends every setting, ramped or not, at frame 0. The first refusal ends the instance, so a
  // start never leaves a half-configured instance behind.
  if (!SendSettings(false, 0, error)) {
    End();
    return StartStatus::kSettingRefused;
  }
  return StartStatus::kStarted;
}

bool InstanceSession::Resize(const ViewportRect& newViewport, std::string* error) {
  if (!module->ResizeInstance(handle, newViewport)) {
    *error = module->DisplayName() + " refused the new size " + std::to_string(newViewport.width) +
             "x" + std::to_string(newViewport.height) + " (ResizeInstance)";
    return false;
  }
  // Updated only once the module accepts, so a refused resize keeps drawing over the old viewport
  // that ResetGLState sets.
  viewport = newViewport;
  return true;
}

bool InstanceSession::SendSettings(bool rampsOnly, std::size_t frame, std::string* error) {
  for (const ParameterSetting& setting : settings) {
    // Per frame, only ramps change; Introduce already sent the constant values.
    if (rampsOnly && !setting.ramp) continue;
    const ParameterInfo& parameter = *setting.parameter;
    // Text parameters resend their fixed text, and float ones get the value ValueAt derives for
    // `frame` in a run of frameCount. The first refusal stops the loop, so the later settings are
    // left unsent.
    const bool accepted =
        parameter.textValued
            ? module->WriteText(handle, parameter.id, setting.text.c_str())
            : module->WriteFloat(handle, parameter.id, setting.ValueAt(frame, frameCount));
    if (!accepted) {
      *error = module->DisplayName() + " refused the value of " + parameter.name +
               " (WriteParameter failed)";
      return false;
    }
  }
  return true;
}

// clock.frame is clamped to the run's last frame: with frameCount 100, frame 150 sends frame 99's
// values. The frameCount > 0 test keeps frameCount - 1 from wrapping.
DrawStatus InstanceSession::DrawFrame(const FrameInput& frame, const FrameClock& clock,
                                      std::string* error) {
  // Frame 0's values went with Start; a run of unknown length keeps ramps at their start.
  if (anyRamp && clock.frame > 0 && frameCount > 0 &&
      !SendSettings(true, std::min(clock.frame, frameCount - 1), error)) {
    return DrawStatus::kSettingRefused;
  }
  module->SendHostTime(handle, clock.hostSeconds);
  // A tempo of 0 or below means the host has none, so no tempo is sent.
  if (clock.beatsPerMinute > 0.0f) {
    module->SendTempo(handle, clock.beatsPerMinute, clock.barPhase);
  }
  TakeGLErrors();  // the host's own, not the module's
  ResetGLState(frame.hostFramebuffer, viewport);
  const bool drawn = module->DrawFrame(handle, frame) == kSuccess;
  // Kept in the session rather than returned, so a refused frame still reports its errors through
  // GLErrors.
  glErrors = TakeGLErrors();
  return drawn ? DrawStatus::kDrawn : DrawStatus::kFrameRefused;
}

bool InstanceSession::WriteFloat(std::uint32_t id, float value) {
  return module->WriteFloat(handle, id, value);
}

bool InstanceSession::WriteText(std::uint32_t id, const char* text) {
  return module->WriteText(handle, id, text);
}

bool InstanceSession::ReadValue(const ParameterInfo& parameter, float* value,
                                std::string* text) const {
  return module->ReadValue(handle, parameter, value, text);
}

std::string InstanceSession::DisplayText(std::uint32_t id) const {
  return module->DisplayText(handle, id);
}

// Matches each of this module's parameters to the first of `other`'s with the same name and kind.
// A failed read skips that parameter, and a refused write leaves its name out of the answer.
std::vector<std::string> InstanceSession::CarryValuesFrom(const InstanceSession& other) {
  std::vector<std::string> carried;
  for (const ParameterInfo& parameter : module->Parameters()) {
    for (const ParameterInfo& old : other.module->Parameters()) {
      if (old.name != parameter.name || old.textValued != parameter.textValued) continue;
      float value = 0.0f;
      std::string text;
      if (!other.ReadValue(old, &value, &text)) break;
      const bool written = parameter.textValued ? WriteText(parameter.id, text.c_str())
                                                : WriteFloat(parameter.id, value);
      if (written) carried.push_back(parameter.name);
      break;
    }
  }
  return carried;
}

bool InstanceSession::End() {
  // A session never started or already ended counts as destroyed. The handle is cleared even on
  // failure so that the destructor does not call DestroyInstance again.
  const bool destroyed = !(module && handle) || module->DestroyInstance(handle);
  handle = nullptr;
  return destroyed;
}

}  // namespace client
