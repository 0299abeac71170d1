// The step every check of an instance takes first: CreateInstance over 0,0 64x48, then
// SendHostIdentity. The runner takes it once before those checks, so that a module that refuses
// it (or crashes or hangs in it) fails once, the call, its input and the module's answer named,
// and every check that needs an instance is skipped pointing at that one result.
#pragma once

#include <string>
#include <vector>

#include "tools/plughost/check/rig/Check.h"

namespace plughost::check {

// The step as a check of its own, not registered: it runs under this name in a child process
// (--run-one) as any check does, and its result is reported as the owner's (CauseOwner).
constexpr const char* kFirstInstanceName = "first-instance";
const Check& FirstInstanceStep();

// Whether `check` needs an instance: every check that needs an OpenGL context makes one.
bool NeedsInstance(const Check& check);
// The check that reports the step when it fails: instance-life when it is among `checks`,
// else the first of them that needs an instance; null when none does.
const Check* CauseOwner(const std::vector<const Check*>& checks);
// Why a check that needs an instance is skipped after `cause`, the step's result under `owner`'s
// name: "needs an instance (SendHostIdentity refused), see instance-life".
std::string NeedsInstanceReason(const Result& cause);

}  // namespace plughost::check
