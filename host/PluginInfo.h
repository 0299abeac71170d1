// The module's one registration record. A static initialiser in the plugin's own unit builds it
// at load; the host reads its info part (QueryInfo) and extended part (QueryExtendedInfo)
// directly, so both are fixed byte layouts. The private part holds the texts, factory and hooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/HostInterface.h"

class CFFGLPlugin;

// Makes one complete instance, stores it through `instance` and answers kSuccess; stores null
// and answers kFailure when none could be made.
using PluginFactory = std::uint32_t (*)(CFFGLPlugin** instance);
// Runs on InitModule and whenever the prototype must be made; non-zero refuses.
using ModuleInitHook = std::uint32_t (*)();
// Runs on ReleaseModule; its result is not read.
using ModuleDeinitHook = std::uint32_t (*)();

// A registration's values by name. PluginInfo(const PluginRegistration&) passes them to the
// positional constructor in its order; what is not set stays zero, empty or null.
struct PluginRegistration {
  PluginFactory factory = nullptr;
  const char* identifier = "";
  const char* name = "";
  std::uint32_t interfaceMajor = 0;
  std::uint32_t interfaceMinor = 0;
  std::uint32_t pluginMajor = 0;
  std::uint32_t pluginMinor = 0;
  std::uint32_t pluginType = kPluginTypeEffect;
  const char* description = "";
  const char* about = "";
  std::uint32_t extendedDataSize = 0;
  const void* extendedData = nullptr;
  ModuleInitHook initHook = nullptr;
  ModuleDeinitHook deinitHook = nullptr;
};

class PluginInfo {
 public:
  explicit PluginInfo(const PluginRegistration& fields)
      : PluginInfo(fields.factory, fields.identifier, fields.name, fields.interfaceMajor,
                   fields.interfaceMinor, fields.pluginMajor, fields.pluginMinor, fields.pluginType,
                   fields.description, fields.about, fields.extendedDataSize, fields.extendedData,
                   fields.initHook, fields.deinitHook) {}
  // Extended data other than (0, null) is not supported by this record and is not stored.
  PluginInfo(PluginFactory factory, const char* identifier, const char* name,
             std::uint32_t interfaceMajor, std::uint32_t interfaceMinor, std::uint32_t pluginMajor,
             std::uint32_t pluginMinor, std::uint32_t pluginType, const char* description,
             const char* about, std::uint32_t extendedDataSize, const void* extendedData,
             ModuleInitHook initHook, ModuleDeinitHook deinitHook);
  // At unload: empties the two texts. The record pointer keeps its value.
  ~PluginInfo();

  PluginInfo(const PluginInfo&) = delete;
  PluginInfo& operator=(const PluginInfo&) = delete;

  const PluginInfoPart* InfoPart() const { return &info; }
  const PluginExtendedInfoPart* ExtendedPart() const { return &extended; }
  PluginFactory Factory() const { return factory; }
  ModuleInitHook InitHook() const { return initHook; }
  ModuleDeinitHook DeinitHook() const { return deinitHook; }

 private:
  PluginInfoPart info;
  PluginExtendedInfoPart extended;
  std::string descriptionText;
  std::string aboutText;
  PluginFactory factory;
  ModuleInitHook initHook;
  ModuleDeinitHook deinitHook;
};

// The one registration record, set by its constructor during load; null before.
const PluginInfo* RegisteredPluginInfo();
