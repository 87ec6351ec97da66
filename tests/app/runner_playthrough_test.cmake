# The real program, offscreen, played as a new player plays: a character is
# made, walks up to the town's merchant, talks with E, opens the counter from
# the dialogue, tries to buy with an empty purse and is told why, leaves the
# counter with Esc; on the road a monster is brought beside it at one life
# point, Space strikes, the hero falls and rises at home on Enter, leaves the
# world by its button, and is listed where it rose.
include(${CMAKE_CURRENT_LIST_DIR}/../runner_support.cmake)
quill_runner_home(${WORK})
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{ALSOFT_DRIVERS} null)
set(ENV{QUILL_APP_TEST_PLAYTHROUGH} 1)
execute_process(COMMAND ${RUNNER} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 150)
message(STATUS "quillmoor output:\n${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "quillmoor exited with ${rc} (expected 0)\n${out}\n${err}")
endif()
foreach(stage
    "went to Ulf on floor 100 tile="
    "talked to Ulf: Show me your wares\\."
    "opened the counter \"Ulf\" with [1-9][0-9]* wares"
    "bought: gold 0 -> 0, bag 0 -> 0, over the hero \"Not enough gold\""
    "left the counter"
    "met a monster at "
    "fell on floor 101 hp=0")
  if(NOT out MATCHES "quillmoor playthrough: ${stage}")
    message(FATAL_ERROR "quillmoor did not report \"${stage}\":\n${out}\n${err}")
  endif()
endforeach()
if(NOT out MATCHES "quillmoor playthrough: rose on floor ([0-9]+) tile=([0-9]+),([0-9]+) hp=([0-9]+)/([0-9]+)")
  message(FATAL_ERROR "the fallen hero did not rise:\n${out}\n${err}")
endif()
set(floor ${CMAKE_MATCH_1})
set(x ${CMAKE_MATCH_2})
set(y ${CMAKE_MATCH_3})
if(NOT CMAKE_MATCH_4 STREQUAL CMAKE_MATCH_5)
  message(FATAL_ERROR "the hero rose without its full life:\n${out}")
endif()
if(NOT out MATCHES "quillmoor character name=\"Player One\" floor=${floor} tile=${x},${y}")
  message(FATAL_ERROR "the character was not listed where it rose:\n${out}\n${err}")
endif()
