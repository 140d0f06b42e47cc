# Configures the release preset in scratch directories (without the program
# and the tests, which need nothing of this) and checks what it trusts:
# no update feed or key unless given, never the fixtures' test key, and
# never a feed without a key.
#   cmake -DSOURCE=<host dir> -DWORK=<scratch dir> -P release_settings_check.cmake
file(REMOVE_RECURSE "${WORK}")

function(configure_release dir out_rc out_err)
  execute_process(
    COMMAND ${CMAKE_COMMAND} --preset release -S ${SOURCE} -B ${WORK}/${dir} -DVELORA_BUILD_APP=OFF -DBUILD_TESTING=OFF ${ARGN}
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  # CMake wraps its messages: compare them with the breaks taken out.
  string(REGEX REPLACE "[ \n]+" " " err "${err}")
  set(${out_rc} ${rc} PARENT_SCOPE)
  set(${out_err} "${err}" PARENT_SCOPE)
endfunction()

# By default: nothing to ask, no key to trust.
configure_release(plain rc err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the release preset does not configure:\n${err}")
endif()
file(READ ${WORK}/plain/generated/build_config.hpp config)
foreach(setting update_endpoint update_pubkey)
  string(FIND "${config}" "${setting} = \"\";" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the release preset sets ${setting}:\n${config}")
  endif()
endforeach()

# The fixtures' key, with or without its file's last line feed, is refused.
set(pub ${SOURCE}/../tests/fixtures/update/minisign.pub)
execute_process(COMMAND base64 -w0 ${pub} OUTPUT_VARIABLE key_with_feed)
execute_process(COMMAND sh -c "head -c -1 '${pub}' | base64 -w0" OUTPUT_VARIABLE key_without_feed)
set(feed https://updates.example/desktop/latest.json)
foreach(key ${key_with_feed} ${key_without_feed})
  configure_release(test-key rc err -DVELORA_UPDATE_ENDPOINT=${feed} -DVELORA_UPDATE_PUBKEY=${key})
  string(FIND "${err}" "must not trust it" at)
  if(rc EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "a release build accepted the test update key (${key}):\n${err}")
  endif()
  file(REMOVE_RECURSE "${WORK}/test-key")
endforeach()

# A feed needs its key, and a key its feed.
configure_release(feed-only rc err -DVELORA_UPDATE_ENDPOINT=${feed})
string(FIND "${err}" "give both or neither" at)
if(rc EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "a release build took a feed without a key:\n${err}")
endif()
file(REMOVE_RECURSE "${WORK}")
