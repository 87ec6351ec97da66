/*
 * Finds and starts the application library for the small program that the player launches.
 * currentProgram gives the program's path, dataFolderBeside turns it into the data folder, and
 * runApp loads the library from there and stays in its entry function until that returns.
 * Arguments reach runApp as UTF-8 from argumentsAsUtf8 or, on Windows, from commandLineArguments.
 * The remaining Windows helpers open a console and match the window frame to the system's light or
 * dark setting.
 */
#include "runner/runner_support.h"

#include <utf8.h>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <iostream>
#else
#include <dlfcn.h>
#endif

namespace quill::runner {

std::filesystem::path dataFolderBeside(const std::filesystem::path& program) {
  return program.parent_path() / "data";
}

std::filesystem::path currentProgram(const char* argv0) {
#ifdef _WIN32
  std::wstring buffer(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // When the path does not fit, the call returns the full buffer size, so this test turns away a
  // cut-off path as well as a failure (0).
  if (n > 0 && n < buffer.size()) return std::filesystem::path(buffer.substr(0, n));
#else
  std::error_code error;
  // The overload with an error code does not throw, so a system without this link falls through to
  // argv0, resolved against the working directory.
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return self;
#endif
  return std::filesystem::absolute(argv0 != nullptr ? argv0 : "quillmoor");
}

std::vector<std::string> argumentsAsUtf8(int argc, const char* const* argv) {
  std::vector<std::string> out;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i] != nullptr ? argv[i] : "";
    // An invalid argument becomes an empty text instead of being dropped, so those after it keep
    // their positions: three arguments with a bad second one still give three entries.
    out.push_back(utf8::is_valid(arg.begin(), arg.end()) ? arg : std::string());
  }
  return out;
}

std::filesystem::path appLibraryIn(const std::filesystem::path& dataFolder) {
#ifdef _WIN32
  return dataFolder / "app.dll";
#else
  return dataFolder / "libapp.so";
#endif
}

int runApp(const std::filesystem::path& dataFolder, const std::vector<std::string>& arguments,
           const QuillRunnerHooks* hooks) {
  const std::filesystem::path library = appLibraryIn(dataFolder);
#ifdef _WIN32
  HMODULE module = LoadLibraryW(library.wstring().c_str());
  if (module == nullptr) {
    std::fprintf(stderr, "quillmoor: cannot load %s (error %lu)\n", library.string().c_str(), GetLastError());
    return 1;
  }
  auto entry = reinterpret_cast<QuillAppRunFn>(reinterpret_cast<void*>(GetProcAddress(module, QUILL_APP_ENTRY_NAME)));
#else
  // The library stays loaded until the process ends: the toolkit's exit
  // handlers run from inside it.
  void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "quillmoor: cannot load %s: %s\n", library.c_str(), dlerror());
    return 1;
  }
  auto entry = reinterpret_cast<QuillAppRunFn>(dlsym(module, QUILL_APP_ENTRY_NAME));
#endif
  // Both platforms meet here: a library that loads but lacks the entry gives 1, just as one that
  // does not load.
  if (entry == nullptr) {
    std::fprintf(stderr, "quillmoor: %s has no entry %s\n", library.string().c_str(), QUILL_APP_ENTRY_NAME);
    return 1;
  }
  // These pointers borrow from arguments, and data below is a local string, so both are valid only
  // until the entry returns. No null pointer closes the list; the count passed with it is its only
  // bound.
  std::vector<const char*> argv;
  argv.reserve(arguments.size());
  for (const auto& arg : arguments) argv.push_back(arg.c_str());
  const std::string data = dataFolder.string();
  return entry(data.c_str(), static_cast<int>(argv.size()), argv.data(), hooks);
}

#ifdef _WIN32

// Works in two passes, one to measure and one to convert. The flag makes an unpaired surrogate
// fail the call, where it would otherwise be replaced. For "abc" the first pass gives 4, the
// buffer takes 4 bytes, and the final resize to 3 drops the terminator.
std::string toUtf8(const wchar_t* text) {
  if (text == nullptr) return {};
  const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
  // The length counts the terminator.
  if (length - 1 <= 0) return {};
  std::string out(static_cast<std::size_t>(length), '\0');
  const int converted =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, out.data(), length, nullptr, nullptr);
  if (converted == 0) return {};
  out.resize(static_cast<std::size_t>(length - 1));
  return out;
}

std::vector<std::string> commandLineArguments() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return {};
  std::vector<std::string> out;
  for (int i = 1; i < argc; ++i) out.push_back(toUtf8(argv[i]));
  // The array and its strings are one block owned by this function; it is freed only after each
  // argument has been copied out.
  LocalFree(argv);
  return out;
}

// Opens a new console and attaches to no existing one; wWinMain tries the parent's console first.
// AllocConsole fails when the process already has a console, and the output streams are then left
// alone.
void attachOrOpenConsole() {
  if (!AllocConsole()) return;
  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
  if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
  std::ios::sync_with_stdio();
}

// Returns -1 when the value cannot be read, 0 for the dark theme and another number for the light
// one. Callers must test for -1 before they treat it as a yes or no.
int readAppsUseLightTheme() {
  DWORD value = 0;
  DWORD size = sizeof value;
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
  if (status != ERROR_SUCCESS) return -1;
  return static_cast<int>(value);
}

void applySystemTheme(void* hwnd) {
  const int light = readAppsUseLightTheme();
  // With no readable setting the frame keeps the look it has, rather than being forced to light.
  if (light < 0 || hwnd == nullptr) return;
  // DWMWA_USE_IMMERSIVE_DARK_MODE; loaded at run time so that systems without dwmapi still start.
  constexpr DWORD kImmersiveDarkMode = 20;
  BOOL dark = light == 0 ? TRUE : FALSE;
  HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
  if (dwm == nullptr) return;
  using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  auto set = reinterpret_cast<SetAttribute>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
  if (set != nullptr) set(static_cast<HWND>(hwnd), kImmersiveDarkMode, &dark, sizeof dark);
  FreeLibrary(dwm);
}

#endif

}  // namespace quill::runner
