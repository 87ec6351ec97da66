# The real program under a virtual X server, twice over the same config
# folder: the first run creates a character by typing its name, enters the
# world, takes a step and leaves; the second run, a new process, must list
# the character on the tile where it was left.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{XDG_CONFIG_HOME} ${WORK}/config)
set(ENV{QUILLMOOR_INSECURE_KEYSTORE} ${WORK}/keys.json)
set(ENV{QT_QPA_PLATFORM} xcb)

set(ENV{QUILL_APP_TEST_CREATE_CHARACTER} "brenna  hollow7")
execute_process(COMMAND ${XVFB_RUN} -a ${RUNNER}
  RESULT_VARIABLE rc OUTPUT_VARIABLE first ERROR_VARIABLE err TIMEOUT 150)
message(STATUS "first run: ${first}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the first run exited with ${rc}\n${first}\n${err}")
endif()
if(NOT first MATCHES "quillmoor played floor=([0-9]+) tile=([0-9]+),([0-9]+)")
  message(FATAL_ERROR "the first run did not enter the world:\n${first}\n${err}")
endif()
set(floor ${CMAKE_MATCH_1})
set(x ${CMAKE_MATCH_2})
set(y ${CMAKE_MATCH_3})
if(NOT first MATCHES "quillmoor character name=\"Brenna Hollow\"")
  message(FATAL_ERROR "the typed name was not kept within the rules:\n${first}")
endif()

unset(ENV{QUILL_APP_TEST_CREATE_CHARACTER})
set(ENV{QUILL_APP_TEST_LIST_CHARACTERS} 1)
execute_process(COMMAND ${XVFB_RUN} -a ${RUNNER}
  RESULT_VARIABLE rc OUTPUT_VARIABLE second ERROR_VARIABLE err TIMEOUT 150)
message(STATUS "second run: ${second}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the second run exited with ${rc}\n${second}\n${err}")
endif()
if(NOT second MATCHES "quillmoor character name=\"Brenna Hollow\" floor=${floor} tile=${x},${y}")
  message(FATAL_ERROR "the second run did not find the character where it was left (floor ${floor}, tile ${x},${y}):\n${second}\n${err}")
endif()
file(READ ${WORK}/config/Quillmoor/quillmoor.ini stored)
if(stored MATCHES "Brenna")
  message(FATAL_ERROR "the stored save is readable in the preferences file")
endif()
