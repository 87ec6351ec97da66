#pragma once
// The one entry of the `app` library, called by the native runner. Plain C,
// so that the runner needs no toolkit and can be built on its own.

#ifdef __cplusplus
extern "C" {
#endif

// What the runner does for the window on its platform; any hook may be null.
struct QuillRunnerHooks {
  int version;  // 1
  void* context;
  // Called once with the native handle of the top-level window, before it is shown.
  void (*windowCreated)(void* context, void* nativeWindow);
  // Called when the system's colours or theme change.
  void (*systemThemeChanged)(void* context, void* nativeWindow);
};

// Runs the client: `dataFolder` holds the assets, `argv` the arguments after
// the program path in UTF-8. Returns 0 when the window was closed, 1 when it
// could not be created.
typedef int (*QuillAppRunFn)(const char* dataFolder, int argc, const char* const* argv,
                             const struct QuillRunnerHooks* hooks);

#define QUILL_APP_ENTRY_NAME "quillmoor_app_run"

#ifdef __cplusplus
}
#endif
