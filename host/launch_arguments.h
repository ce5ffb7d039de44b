#pragma once
// The debug console and the conversion of the command line into the engine's arguments.

#include <string>
#include <vector>

// Creates a console and points standard output and standard error at it.
void OpenDebugConsole();

// Every command-line argument after the program path, as UTF-8, in order; one that cannot be
// converted is an empty text in its place.
[[nodiscard]] std::vector<std::string> CollectLaunchArguments();

// One argument, UTF-16 in, UTF-8 out; empty when it cannot be converted. Only the first 32,767
// units are taken.
[[nodiscard]] std::string WideToUtf8(const wchar_t* utf16_string);
