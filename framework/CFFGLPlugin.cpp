/*
 * Default behaviour of a plugin instance. Float and text parameters are stored in, and read from,
 * the fields bound to their ids; two lists are searched in order to find them. The host's updates
 * are copied into protected members, and the GL, drawing and data operations either succeed or
 * refuse without doing anything. DescribeParameter reads values through valueSource rather than
 * this instance, and formats floats into one buffer shared by every instance, so each float
 * description replaces the previous one.
 */
#include "framework/CFFGLPlugin.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Holds the display text of the last float-valued parameter described, on any instance.
// 16 bytes, always ending in a zero byte.
char displayTextBuffer[16];

}  // namespace

CFFGLPlugin::CFFGLPlugin(bool optionalCapability) : CFFGLPluginManager(optionalCapability) {}

std::uint32_t CFFGLPlugin::InitGL(const ViewportRect* viewport) {
  this->viewport = *viewport;
  return kSuccess;
}

std::uint32_t CFFGLPlugin::ShutdownGL() {
  return kSuccess;
}

HostWord CFFGLPlugin::DescribeParameter(std::uint32_t id) {
  const std::uint32_t type = valueSource->GetParameterType(id);
  // An unknown id answers a null word, not kFailureWord.
  if (type == kFailure) return 0;
  if (IsTextParameterType(type)) return valueSource->ReadTextParameter(id);

  // "%f" of any float fits: the longest is 3.4e38 with six decimals, 47 characters.
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%f",
                                   static_cast<double>(valueSource->ReadFloatParameter(id)));
  // Zeroing the whole buffer supplies the terminator and clears any tail of a longer earlier text.
  // For example, -1.5 gives "-1.500000": nine bytes are copied and the rest stay zero.
  std::memset(displayTextBuffer, 0, sizeof displayTextBuffer);
  // Values of 1e8 and above (or -1e7 and below) are cut to their first 15 characters, so
  // the host always reads a terminated text.
  const std::size_t kept = length < 0 ? 0
                                      : std::min<std::size_t>(static_cast<std::size_t>(length),
                                                              sizeof displayTextBuffer - 1);
  std::memcpy(displayTextBuffer, text, kept);
  return reinterpret_cast<HostWord>(displayTextBuffer);
}

std::uint32_t CFFGLPlugin::ApplyFloatParameter(std::uint32_t id, float value) {
  float* field = BoundFloat(id);
  // A write to an unbound id is refused and stores nothing. When an id is bound twice, only the
  // first field is written.
  if (!field) return kFailure;
  *field = value;
  return kSuccess;
}

std::uint32_t CFFGLPlugin::ApplyTextParameter(std::uint32_t id, const char* text) {
  std::string* field = BoundText(id);
  if (!field) return kFailure;
  // Copying may allocate, so an allocation failure is answered with kFailure instead of letting
  // the exception propagate.
  try {
    field->assign(text ? text : "");
  } catch (const std::bad_alloc&) {
    return kFailure;
  }
  return kSuccess;
}

float CFFGLPlugin::ReadFloatParameter(std::uint32_t id) {
  const float* field = BoundFloat(id);
  // An unbound id reads as 0.0, which cannot be told apart from a stored zero.
  return field ? *field : 0.0f;
}

HostWord CFFGLPlugin::ReadTextParameter(std::uint32_t id) {
  const std::string* field = BoundText(id);
  if (!field) return kFailureWord;
  // The pointer is valid only until the field's text next changes, because the string may
  // reallocate.
  return static_cast<HostWord>(reinterpret_cast<std::uintptr_t>(field->c_str()));
}

void CFFGLPlugin::BindParameter(std::uint32_t id, const char* name, std::uint32_t type,
                                float defaultValue, float* field) {
  // The field takes the default at binding time, so reads made before any host write already see
  // the default.
  DeclareParameter(id, name, type, defaultValue);
  *field = defaultValue;
  floatBindings.push_back({id, field});
}

void CFFGLPlugin::BindOptionParameter(std::uint32_t id, const char* name,
                                      const char* const* elementNames, std::uint32_t elementCount,
                                      float defaultValue, float* field) {
  DeclareOptionParameter(id, name, elementCount, defaultValue);
  // Element i is declared with the value i, so a stored value equals its element's index.
  for (std::uint32_t element = 0; element < elementCount; ++element) {
    DeclareOptionElement(id, element, elementNames[element], static_cast<float>(element));
  }
  *field = defaultValue;
  floatBindings.push_back({id, field});
}

void CFFGLPlugin::BindTextParameter(std::uint32_t id, const char* name, const char* defaultText,
                                    std::string* field) {
  DeclareParameter(id, name, ParamTypeText, 0.0f);
  // This relies on Find returning the declaration made on the line above.
  Find(id)->defaultText = defaultText;
  *field = defaultText;
  textBindings.push_back({id, field});
}

// The first binding of an id, as every lookup of the registry takes the first declaration.
float* CFFGLPlugin::BoundFloat(std::uint32_t id) const {
  for (const Binding<float>& binding : floatBindings) {
    if (binding.id == id) return binding.field;
  }
  return nullptr;
}

std::string* CFFGLPlugin::BoundText(std::uint32_t id) const {
  for (const Binding<std::string>& binding : textBindings) {
    if (binding.id == id) return binding.field;
  }
  return nullptr;
}

std::uint32_t CFFGLPlugin::RenderFrame(const FrameInput*) {
  return kFailure;
}

std::uint32_t CFFGLPlugin::UpdateHostTime(double time) {
  hostTime = time;
  return kSuccess;
}

void CFFGLPlugin::UpdateTempo(float beatsPerMinute, float phase) {
  tempo = beatsPerMinute;
  barPhase = phase;
}

void CFFGLPlugin::UpdateHostIdentity(const char* name, const char* version) {
  hostName = name ? name : "";
  hostVersion = version ? version : "";
}

void CFFGLPlugin::UpdateSampleRate(std::uint32_t rate) {
  sampleRate = rate;
}

std::uint32_t CFFGLPlugin::QueryInputState(std::uint32_t slot) {
  // Slots 0 to maximum minus one answer 1; every other slot answers kFailure.
  return slot < static_cast<std::uint32_t>(GetMaximumInputs()) ? 1u : kFailure;
}

void* CFFGLPlugin::QueryPluginData() {
  return nullptr;
}

std::uint32_t CFFGLPlugin::HostConnect() {
  return kSuccess;
}

std::uint32_t CFFGLPlugin::HostDisconnect() {
  return kSuccess;
}

std::uint32_t CFFGLPlugin::ApplyViewport(const ViewportRect* viewport) {
  // Replaces the viewport that InitGL stored, with the same plain copy.
  this->viewport = *viewport;
  return kSuccess;
}
