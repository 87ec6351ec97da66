# The real program under a virtual X server, twice over the same config
# folder: the first run creates a character by typing its name, enters the
# world, takes a step and leaves; the second run, a new process, must list
# the character on the tile where it was left.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{XDG_CONFIG_HOME} ${WORK}/config)
set(ENV{QUILLMOOR_INSECURE_KEYSTORE} ${WORK}/keys.json)
set(ENV{QT_QPA_PLATFORM} xcb)

# Other test runs on the machine start virtual displays too: the search for a
# free display starts at a random number, and a display taken between the
# search and the program's start is tried again.
function(run_program rc_var out_var err_var)
  foreach(attempt 1 2 3)
    string(RANDOM LENGTH 3 ALPHABET 123456789 start)
    execute_process(COMMAND ${XVFB_RUN} -a -n ${start} ${RUNNER}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 150)
    if(NOT err MATCHES "could not connect to display")
      break()
    endif()
  endforeach()
  set(${rc_var} ${rc} PARENT_SCOPE)
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
endfunction()

set(ENV{QUILL_APP_TEST_CREATE_CHARACTER} "brenna  hollow7")
run_program(rc first err)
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
run_program(rc second err)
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
