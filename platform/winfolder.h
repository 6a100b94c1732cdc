// The Windows folder of the design ("c:\windows\"): the folder "Brenvolta"
// under the user's configuration folder, made on first use. The settings
// file, the device-sharing file, the info file, the arrangement database and
// the MIDI device locks live there. A folder the program makes (with any
// folder above it that is missing) is private to the user, mode 0700; one
// that stands already keeps its mode.
#pragma once

#include <string>

// The folder's path, without a trailing separator. Made on first use (a
// failure to make it is left for the file calls to report).
std::string WinFolder();
// The same path without making the folder (a query that must not create it).
std::string WinFolderPath();
// Makes the folder (private) when it is missing; 0 or the error number.
int MakeWinFolder();
// WinFolder() + "/" + name.
std::string WinPath(const std::string& name);
// Points the folder elsewhere (tests); an empty path returns to the default.
void SetWinFolder(const std::string& path);

// Whether files can be written in the folder, found out with a real write:
// the folder is made when missing, then a small file of our own is written
// there and removed again, so that a full disk counts as well as a locked or
// unmakeable folder. Returns 0, or the error number of the step that failed;
// exists tells whether the folder stands afterwards.
int WinFolderProbe(bool& exists);
