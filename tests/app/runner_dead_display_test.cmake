# A display variable that names no running display server: the program must
# not abort inside the toolkit but exit 1 and say which display failed.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM DISPLAY=:${DISPLAY_NUMBER}
  ${RUNNER} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "quillmoor with a dead display exited with ${rc} (expected 1)\n${out}\n${err}")
endif()
if(NOT err MATCHES "display \":${DISPLAY_NUMBER}\" cannot be reached")
  message(FATAL_ERROR "quillmoor did not name the display it could not reach: ${err}")
endif()
