# Starts the runner under xvfb-run with the app's test hook, which prints the
# window's title, geometry and icon after its first frame and then closes it.
execute_process(COMMAND ${XVFB_RUN} -a ${RUNNER}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 100)
message(STATUS "runner output: ${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "quillmoor exited with ${rc} (expected 0)\n${err}")
endif()
if(NOT out MATCHES "quillmoor window title=\"Quillmoor\" geometry=1280x720\\+10\\+10 visible=1")
  message(FATAL_ERROR "quillmoor did not report a shown 1280x720 window titled Quillmoor at (10, 10):\n${out}\n${err}")
endif()
if(NOT out MATCHES "visible=1 icon=1")
  message(FATAL_ERROR "quillmoor's window has no icon (assets/images/ui/app_icon.png in the data folder):\n${out}\n${err}")
endif()
