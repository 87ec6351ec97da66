// quillmoor: the program the player starts. It loads the `app` library from
// the "data" folder beside it and hands it the arguments; the library opens
// the window and runs until it is closed.
#include "runner/runner_support.h"

#ifdef _WIN32
#include <objbase.h>
#include <windows.h>

namespace {

void windowCreated(void*, void* nativeWindow) {
  quill::runner::applySystemTheme(nativeWindow);
}

}  // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) quill::runner::attachOrOpenConsole();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const QuillRunnerHooks hooks{1, nullptr, &windowCreated, &windowCreated};
  const auto data = quill::runner::dataFolderBeside(quill::runner::currentProgram(nullptr));
  const int code = quill::runner::runApp(data, quill::runner::commandLineArguments(), &hooks);
  if (code == 0) CoUninitialize();
  return code;
}

#else

int main(int argc, char** argv) {
  const auto data = quill::runner::dataFolderBeside(quill::runner::currentProgram(argv[0]));
  return quill::runner::runApp(data, quill::runner::argumentsAsUtf8(argc, argv), nullptr);
}

#endif
