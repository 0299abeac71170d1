// Every answer a host reads from a module without an instance, as text: its info and extended
// records, its capabilities and its whole parameter catalogue, each item named by the query that
// gave it ("QueryParameterName 3", "\"Mode\""). Two readings compare item by item, so a check can
// say which answer changed between them (asked again, after ReleaseModule, after a reload).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "client/PluginModule.h"

namespace plughost::check {

using Answers = std::vector<std::pair<std::string, std::string>>;

// Reads every answer; makes the prototype when the module has none (any parameter query does).
Answers ReadAnswers(const client::PluginModule& module);

// Where `after` first differs from `before`: false when they are the same. A different number of
// answers is told with an empty query, "N answers" and "M answers".
bool FirstDifference(const Answers& before, const Answers& after, std::string* query,
                     std::string* was, std::string* now);
// "QueryParameterName 3 answers \"Mode\"", or the answer alone for an empty query.
std::string Answered(const std::string& query, const std::string& answer);

}  // namespace plughost::check
