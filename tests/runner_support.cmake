# What the tests that start the real program share.

# A home of the run's own under `work`, emptied first: the program's
# settings, data and key store live there, so a run never reads what an
# earlier run or the machine's own user left behind.
function(quill_runner_home work)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  set(ENV{XDG_CONFIG_HOME} ${work}/config)
  set(ENV{XDG_DATA_HOME} ${work}/data)
  set(ENV{HOME} ${work})
  set(ENV{QUILLMOOR_INSECURE_KEYSTORE} ${work}/keys.json)
endfunction()

# Runs RUNNER under a virtual X server (its screen `screen`, "" for the
# default one) and hands back its exit code, output and errors. Other test
# runs on the machine start virtual displays too: the search for a free
# display starts at a random number, and a display taken between the search
# and the program's start is tried again.
function(quill_run_under_xvfb screen rc_var out_var err_var)
  set(screen_args)
  if(screen)
    set(screen_args -s "-screen 0 ${screen}")
  endif()
  # A run that walks many floors sets QUILL_RUN_SECONDS beforehand.
  if(NOT DEFINED QUILL_RUN_SECONDS)
    set(QUILL_RUN_SECONDS 150)
  endif()
  foreach(attempt 1 2 3)
    string(RANDOM LENGTH 3 ALPHABET 123456789 start)
    execute_process(COMMAND ${XVFB_RUN} -a -n ${start} ${screen_args} ${RUNNER}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${QUILL_RUN_SECONDS})
    # The wrapper's and the program's own words for a display it could not
    # have, as well as the toolkit's.
    if(NOT err MATCHES "could not connect to display|the X server did not start|the display \".*\" cannot be reached")
      break()
    endif()
  endforeach()
  set(${rc_var} ${rc} PARENT_SCOPE)
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
endfunction()
