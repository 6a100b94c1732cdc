// The flushes of folders the platform suite makes, as they reach the
// system: this suite's program stands in for the C library's fsync, which
// then tells the spy of every fsync of a folder (by its path) and can fail
// one, before it passes the call on. A test sees that a flush happened,
// not that it was asked for.
#pragma once

#include <functional>
#include <string>

namespace flushspy {

// While a spy is set, each fsync of a folder calls it with the folder's
// path first; a non-zero answer fails that fsync with it as errno, without
// flushing. An empty spy (the start value) ends it.
using Spy = std::function<int(const std::string& folder)>;
void SetSpy(Spy spy);

}  // namespace flushspy
