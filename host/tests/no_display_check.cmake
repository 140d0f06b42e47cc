# Starts the program where no display can be reached: it must say so and end
# with a failure status of its own, not by a signal (an abort leaves a core
# file behind and reads as a crash).
#   cmake -DPROGRAM=<velora-player> -DWORK=<scratch dir> -P no_display_check.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(
  # env and sh each hand over to the next program (exec), so a signal that
  # ends the program is what this script sees.
  COMMAND env -u WAYLAND_DISPLAY -u GDK_BACKEND DISPLAY=:65534
          TMPDIR=${WORK} HOME=${WORK} XDG_CONFIG_HOME=${WORK}/config XDG_DATA_HOME=${WORK}/data XDG_CACHE_HOME=${WORK}/cache
          # No core file from a run that does abort, whatever the machine does with them.
          sh -c "ulimit -c 0; exec \"$0\"" ${PROGRAM}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
file(REMOVE_RECURSE "${WORK}")
if(NOT rc MATCHES "^[0-9]+$")
  message(FATAL_ERROR "without a display the program ended by a signal (${rc}):\n${err}")
endif()
if(rc EQUAL 0)
  message(FATAL_ERROR "without a display the program ended with status 0:\n${err}")
endif()
string(FIND "${err}" "cannot open the display" at)
if(at EQUAL -1)
  message(FATAL_ERROR "without a display the program did not say so (status ${rc}):\n${err}")
endif()
