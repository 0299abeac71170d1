/*
 * Keeps every registered check in a vector owned by one registry, created on first use inside
 * Instance(). Because of that, static registrations from any translation unit find it built
 * whatever the initialisation order. All() returns non-owning pointers sorted for listing and
 * running, and Find looks a check up by name.
 */
#include "tools/plughost/check/rig/Registry.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace plughost::check {

Registry& Registry::Instance() {
  // This function-local static is built by whichever CHECK_REGISTER runs first and lives until
  // program exit.
  static Registry registry;
  return registry;
}

void Registry::Add(std::unique_ptr<Check> check) {
  checks.push_back(std::move(check));
}

namespace {

// Groups in the order a host meets what they check; an unknown group goes last.
int GroupRank(const char* group) {
  // A group's rank is its index in this list. An unknown group gets 13, one past the last, so all
  // unknown groups tie here and are then ordered by name.
  static const char* const kOrder[] = {"loading", "identity", "parameters", "instances", "records",
                                       "threads", "gl",       "sizes",      "frames",    "output",
                                       "memory",  "timing",   "chains"};
  int rank = 0;
  for (const char* name : kOrder) {
    if (std::strcmp(name, group) == 0) return rank;
    ++rank;
  }
  return rank;
}

}  // namespace

std::vector<const Check*> Registry::All() const {
  std::vector<const Check*> all;
  for (const auto& check : checks) all.push_back(check.get());
  std::sort(all.begin(), all.end(), [](const Check* a, const Check* b) {
    // Info() is called again on every comparison, so it must answer the same each time for the
    // sort to be consistent.
    const CheckInfo x = a->Info(), y = b->Info();
    if (x.level != y.level) return x.level < y.level;
    if (GroupRank(x.group) != GroupRank(y.group)) {
      return GroupRank(x.group) < GroupRank(y.group);
    }
    // Groups of equal rank, which can only be unknown ones, fall back to alphabetical group name,
    // and then the check name decides.
    if (const int group = std::strcmp(x.group, y.group)) return group < 0;
    return std::strcmp(x.name, y.name) < 0;
  });
  return all;
}

const Check* Registry::Find(const std::string& name) const {
  for (const auto& check : checks) {
    // Checks are searched in registration order, so with duplicate names the first one registered
    // is returned.
    if (name == check->Info().name) return check.get();
  }
  return nullptr;
}

}  // namespace plughost::check
