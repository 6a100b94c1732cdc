// Start-up: Main fixes the program folder, runs InitApp, settles with the
// sibling programs through the device-sharing file who owns the MIDI devices,
// switches MIDI thru on where it applies and shows the main window. The exit
// side of the device sharing is here too.
#pragma once

#include <functional>
#include <string>

extern bool gMidiOwner;       // this program opened the output and published it
extern bool gMidiOpenedHere;  // this program opened both devices itself in this start
// This start set or raised the user count of the record (free, stale reset
// or borrow): the exit takes it out again. A start that failed while the
// devices were in use, or found no output device there, did not.
extern bool gSharedDevCounted;
// This start left the record alone (no output device while the devices
// were in use): the exit leaves it alone too.
extern bool gSharedDevUntouched;

// The exit status of a start that ends without the main window: 0 when the
// user cancelled the first start's language question, 1 when a fault (or a
// copy already running) ended it.
extern int gStartStatus;

// The window side installs what shows the main window (its load runs
// inside this call).
void SetMainWindowShow(std::function<void()> show);

// The program's first procedure. Returns true when the main window was
// shown (the event loop then runs), false when the program is to end
// (gStartStatus then holds the exit status).
// Before anything else it finds out whether the settings folder can be
// written (SettingsFolderCheck), then takes this program's one-copy lock
// (CopyLock: a private file in the user's runtime folder named after the
// settings folder, and the private lock file Brenvolta.lock in the settings
// folder, made there only where it may be written) and holds it for the
// rest of the run: a second copy on the same settings folder says "Not
// more than one instance is allowed" and ends before it changes any file.
// (The sibling programs never take this lock.) No other user can open
// either file, so no other user can stop the start.
// Once the settings are read (or the first start's language is chosen) it
// makes the save key where it may, and says in one box when there is no
// key to be had. A settings folder that cannot be written is said in one
// box, with the key's paragraph in it, and the program runs on without
// MIDI and without the device-sharing file.
bool Main();

// The lock file of one running copy of the program, in the Windows folder.
extern const std::string kInstanceLockName;  // "Brenvolta.lock"
std::string InstanceLockPath();

// The device-sharing step of the main window's unload: kExitGoOn when the
// program may end, kExitRefused while other programs still use the devices
// this program owns, kExitError when a file error (reported) ended the
// step: the rest of the unload is skipped and the program ends.
constexpr int kExitGoOn = 0;
constexpr int kExitRefused = 1;
constexpr int kExitError = 2;
int ExitDeviceSharing();

void StartupReset();
