#pragma once
// `tessera --render --info FILE...`: each file's SAUCE record as text, or with --json as one
// JSON object a line, for scripts.
#include <string>
#include <vector>

namespace host {

// Returns the exit status: 1 when a file could not be read.
int PrintInfo(const std::string& programName, const std::vector<std::string>& files, bool json);

}  // namespace host
