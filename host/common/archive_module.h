#pragma once
// libarchive, and what it pulls in (XML, ICU, the compressors), lives in a module of its own:
// DOS knows archives by their marks and asks for the reader only when a file bears one, so a
// run that meets no archive (a piece rendered, --version) never maps them.
#include <string>

namespace host {

// Makes DOS load the module the first time it wants the reader of archives.
void UseArchiveModule();
// Why the module could not be loaded, once DOS has asked for it; empty when it was.
std::string ArchiveModuleError();

}  // namespace host
