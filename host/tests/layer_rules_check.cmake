# Plants one include at a time in a scratch copy of the folders and runs the
# layer check on it: every include that climbs a layer, reaches into the GTK
# layer from outside or climbs with ".." must fail the check and be named in
# its message; includes down or sideways must pass.
#   cmake -DCHECK=<check_layers.cmake> -DWORK=<scratch dir> -P layer_rules_check.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(rules_dir ${CHECK} DIRECTORY)
include(${rules_dir}/layer_rules.cmake)

# file | include line | pass or fail
set(rows
  # Down and sideways
  "src/net/a.cpp|#include \"base/paths.hpp\"|pass"
  "src/net/a.cpp|#include \"doh/doh_provider.hpp\"|pass"
  "src/net/a.hpp|#include \"mpv/mpv_handle.hpp\"|pass"
  "src/net/a.cpp|#include \"platform/scheme.hpp\"|pass"
  "src/doh/a.cpp|#include \"build_config.hpp\"|pass"
  "src/app/a.cpp|#include \"updater/updater.hpp\"|pass"
  "src/platform/gtk_a.cpp|#include \"platform/gtk_window.hpp\"|pass"
  "src/base/a.cpp|#include <nlohmann/json.hpp>|pass"
  # base uses nothing of ours
  "src/base/a.cpp|#include \"context/app_context.hpp\"|fail"
  "src/base/a.hpp|#include \"platform/channel.hpp\"|fail"
  "src/base/a.cpp|#include <app/app.hpp>|fail"
  "src/base/a.cpp|#include \"build_config.hpp\"|fail"
  "context/a.cpp|#include \"base/paths.hpp\"|fail"
  # platform sees no feature and not the program
  "src/platform/a.hpp|#include \"net/serve.hpp\"|fail"
  "src/platform/gtk_a.cpp|#include \"app/window_state.hpp\"|fail"
  # features never reach the program, nor a folder they do not use
  "src/mpv/a.hpp|#include \"app/app_state.hpp\"|fail"
  "src/net/a.cpp|#include \"app/command_table.hpp\"|fail"
  "src/doh/a.hpp|#include \"net/address_guard.hpp\"|fail"
  "src/updater/a.cpp|#include \"platform/channel.hpp\"|fail"
  # only platform includes the GTK layer
  "src/net/a.cpp|#include \"platform/gtk_window.hpp\"|fail"
  "src/app/a.cpp|#include \"platform/gtk_window.hpp\"|fail"
  # no climbing with .., no source outside the folders
  "src/updater/a.cpp|#include \"../app/app_state.hpp\"|fail"
  "src/base/a.cpp|#  include \"../../context/app_context.hpp\"|fail"
  "src/a.cpp|#include <string>|fail"
)

set(failures "")
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  list(GET parts 2 expected)
  file(REMOVE_RECURSE ${WORK})
  foreach(folder IN LISTS VELORA_FOLDERS)
    file(MAKE_DIRECTORY ${WORK}/${VELORA_PATH_${folder}})
  endforeach()
  file(WRITE ${WORK}/${file} "#pragma once\n${line}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${WORK} -P ${CHECK} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(expected STREQUAL "pass" AND NOT rc EQUAL 0)
    list(APPEND failures "${file}: ${line}: refused\n${err}")
  elseif(expected STREQUAL "fail")
    string(REGEX REPLACE "[ \n]+" " " err "${err}")
    if(rc EQUAL 0)
      list(APPEND failures "${file}: ${line}: let through")
    elseif(NOT err MATCHES "${file}")
      list(APPEND failures "${file}: ${line}: refused without naming the file: ${err}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
