// What the tests share: where the test child lives and how to call it.
#pragma once

#include "capture/capture.h"

#include <cstddef>
#include <string>
#include <vector>

namespace varnolt_test {

// The folder of the running test executable, where the child and the stand-in
// netstat are built.
std::string TestBinDir();

// The test child, built beside the tests.
std::string ChildPath();

// A command line that runs the test child with `options`.
std::string ChildCommand(const std::string& options);

// Bytes as the child's --out/--err options take them.
std::string Hex(const std::string& bytes);

// Every field of a capture result, for a failing assertion to show.
std::string Describe(const capture::Result& result);

// Open descriptors (POSIX) or handles (Windows) of this process.
long OpenHandleCount();

#ifdef _WIN32
// A Unix path (as CMake knows the build tree) as Wine's Z: drive shows it.
std::string WindowsPath(std::string path);
// The stand-in netstat as it is built; the tests copy it where the program looks.
std::string StandinNetstat();
#else
// A size field of /proc/self/status ("VmRSS:", "VmSize:"), in bytes.
std::size_t ProcessStatusBytes(const char* field);
// The size of this process's address space, for capping it in tests.
std::size_t VirtualMemoryBytes();

// Runs the tests of this executable that `filter` selects in a child process,
// with `environment` ("NAME=value" each) on top of ours, so that what they
// change for the whole process (a locale, an address-space cap) stays there.
// Returns the child's exit code, or -1 when it did not end by itself.
int RunTestsInChild(const std::string& filter, const std::vector<std::string>& environment);
// True inside such a child.
bool InTestChild();
#endif

// Sets or, with value null, removes an environment variable of this process.
void SetEnv(const std::string& name, const char* value);

} // namespace varnolt_test
