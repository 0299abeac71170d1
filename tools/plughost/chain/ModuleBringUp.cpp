/*
 * Loads a module file and starts an instance of it, turning each refusal into a Failure that the
 * caller prints.
 */
#include "tools/plughost/chain/ModuleBringUp.h"

#include "tools/plughost/platform/PlughostIdentity.h"

namespace plughost {

bool LoadModuleFile(client::PluginModule& module, const std::string& path, client::Loading loading,
                    const std::string& where, Failure* failure) {
  std::string error;
  if (module.Load(path, &error, loading)) return true;
  *failure = Failure{FailureKind::kRun, where + error, true};
  return false;
}

bool StartSession(client::PluginModule& module, std::uint32_t width, std::uint32_t height,
                  const std::vector<client::ParameterSetting>& settings, std::size_t frameCount,
                  client::InstanceSession* session, Failure* failure) {
  std::string error;
  const client::StartStatus started =
      session->Start(module, {0, 0, width, height}, kHostIdentity, settings, frameCount, &error);
  if (started == client::StartStatus::kStarted) return true;
  // Any refusal other than kNotCreated carries its reason in `error` and asks for no log; only a
  // module that made no instance does.
  if (started != client::StartStatus::kNotCreated) {
    *failure = Failure{FailureKind::kRun, error, false};
    return false;
  }
  // The message then ends in "; its log:" so the printed log reads on from it, or it says there is
  // none.
  const bool logged = !client::ModuleLog::Lines().empty();
  *failure =
      Failure{FailureKind::kRun, error + (logged ? "; its log:" : "; it logged nothing"), true};
  return false;
}

}  // namespace plughost
