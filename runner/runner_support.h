#pragma once
// What the native runner does before and after the application takes over:
// find the data folder beside the program, turn the arguments into UTF-8,
// load the `app` library and call its entry. No toolkit code lives here.
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_entry.h"

namespace quill::runner {

// The "data" folder beside the program file.
[[nodiscard]] std::filesystem::path dataFolderBeside(const std::filesystem::path& program);
// The program file of this process.
[[nodiscard]] std::filesystem::path currentProgram(const char* argv0);

// Every argument after the program path; one that is not valid UTF-8 arrives
// as an empty text in its place.
[[nodiscard]] std::vector<std::string> argumentsAsUtf8(int argc, const char* const* argv);

// The file name of the app library in the data folder on this platform.
[[nodiscard]] std::filesystem::path appLibraryIn(const std::filesystem::path& dataFolder);

// Loads the library and runs its entry. Returns the entry's exit code, or 1
// (with a line on standard error) when the library or its entry cannot be found.
int runApp(const std::filesystem::path& dataFolder, const std::vector<std::string>& arguments,
           const QuillRunnerHooks* hooks);

#ifdef _WIN32
// Converts a wide text to UTF-8; empty for none, an unpaired surrogate or a failure.
[[nodiscard]] std::string toUtf8(const wchar_t* text);
// The arguments of this process's command line after the program path.
[[nodiscard]] std::vector<std::string> commandLineArguments();
void attachOrOpenConsole();
// True when the Personalize key says applications use the dark theme; none when it cannot be read.
[[nodiscard]] int readAppsUseLightTheme();
// Sets the window frame's immersive dark mode from the registry value.
void applySystemTheme(void* hwnd);
#endif

}  // namespace quill::runner
