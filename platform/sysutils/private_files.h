#pragma once
// Folders and files of one user alone (logs, traffic logs, state).

#include <string>

namespace fiscal {

// Creates the missing folders of `dir` (it and its parents), each 0700; a
// folder that exists is left as it is. Failures are not reported: opening a
// file inside then fails.
void CreatePrivateFolders(const std::string& dir);

// Opens `path` with `flags` (O_CREAT creates it 0600), never through a
// symbolic link (ELOOP), close-on-exec, and makes an existing file 0600 when
// it was left open to others. Returns the descriptor, or -1 with errno set.
int OpenPrivateFile(const std::string& path, int flags);

}  // namespace fiscal
