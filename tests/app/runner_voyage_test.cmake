# The real program, offscreen, played through the new hero's first moments
# and a voyage: the training doll is struck and its lesson's sheet opens with
# the proficiency spotlight and is closed; the class and spell notices are
# read; the town's captain is asked for passage, the sea chart opens, a land
# is tapped and the hero stands in it, the fare paid.
include(${CMAKE_CURRENT_LIST_DIR}/../runner_support.cmake)
quill_runner_home(${WORK})
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{ALSOFT_DRIVERS} null)
set(ENV{QUILL_APP_TEST_VOYAGE} 1)
execute_process(COMMAND ${RUNNER} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 200)
message(STATUS "quillmoor output:\n${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "quillmoor exited with ${rc} (expected 0)\n${out}\n${err}")
endif()
foreach(stage
    "struck the doll"
    "the character sheet opened with the proficiency spotlight"
    "the lesson is over; the sheet is closed"
    "went to Captain Brann on floor 100 "
    "notice: Congratulations! / "
    "notice: New Spell Unlocked! / "
    "the chart: \"Captain Brann\" \"Pick a land to set sail\\. Fare: \" \"Your purse: 400 gold\""
    "sailed from mainland to floor [0-9]+ tile=[0-9]+,[0-9]+ in [a-z]+; the chart is put away, banner \"Welcome to [A-Za-z]+\", 250 gold left")
  if(NOT out MATCHES "quillmoor playthrough: ${stage}")
    message(FATAL_ERROR "quillmoor did not report \"${stage}\":\n${out}\n${err}")
  endif()
endforeach()
if(NOT out MATCHES "quillmoor character name=\"Sailor\" floor=")
  message(FATAL_ERROR "the character was not listed after the voyage:\n${out}\n${err}")
endif()
