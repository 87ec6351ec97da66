# Starts the real program under a virtual X server with the solo walk hook:
# it opens solo play from the welcome page, makes a character, enters the
# world, walks by keys, clicks its way to a stair and takes it, then closes.
include(${CMAKE_CURRENT_LIST_DIR}/../runner_support.cmake)
quill_runner_home(${WORK})
set(ENV{QUILL_APP_TEST_SOLO_WALK} 1)
set(ENV{QT_QPA_PLATFORM} xcb)
quill_run_under_xvfb(1400x900x24 rc out err)
message(STATUS "quillmoor output:\n${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "quillmoor exited with ${rc} (expected 0)\n${out}\n${err}")
endif()
foreach(stage
    "entered the world on floor 101 at \\(100, 107\\)"
    "walked by keys from \\(100, 107\\) to "
    "clicked towards the stair"
    "took the stair from floor 101 to floor ")
  if(NOT out MATCHES "quillmoor solo walk: ${stage}")
    message(FATAL_ERROR "quillmoor did not report \"${stage}\":\n${out}\n${err}")
  endif()
endforeach()
