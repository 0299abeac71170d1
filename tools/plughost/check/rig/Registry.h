// The one list of checks. Each check file registers its check at static initialisation with
// CHECK_REGISTER; All() answers them ordered by level, group (in the order a host meets what
// they check) and name, the order every list and run uses. The check files are linked into
// plughost as objects, so none is dropped.
#pragma once

#include <memory>
#include <vector>

#include "tools/plughost/check/rig/Check.h"

namespace plughost::check {

class Registry {
 public:
  static Registry& Instance();
  void Add(std::unique_ptr<Check> check);
  // Ordered by level, then group, then name.
  std::vector<const Check*> All() const;
  // The check of that name, or null.
  const Check* Find(const std::string& name) const;

 private:
  std::vector<std::unique_ptr<Check>> checks;
};

struct Registration {
  explicit Registration(std::unique_ptr<Check> check) {
    Registry::Instance().Add(std::move(check));
  }
};

}  // namespace plughost::check

#define CHECK_REGISTER(Type) \
  const ::plughost::check::Registration registered##Type(std::make_unique<Type>())
