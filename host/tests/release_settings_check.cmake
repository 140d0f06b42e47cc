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

# Configures with the given settings and expects the refusal that names
# `reason`; `what` says in the failure what was wrongly taken.
function(expect_refusal dir reason what)
  configure_release(${dir} rc err ${ARGN})
  string(FIND "${err}" "${reason}" at)
  if(rc EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "a release build took ${what}:\n${err}")
  endif()
  file(REMOVE_RECURSE "${WORK}/${dir}")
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

# The fixtures' key is refused in every form of its file that names the same
# key: the trust is in the key id and key bytes, not in the file's text.
set(pub ${SOURCE}/../tests/fixtures/update/minisign.pub)
set(feed https://updates.example/desktop/latest.json)
set(test_key_forms
  "as committed|cat '${pub}'"
  "without the last line feed|head -c -1 '${pub}'"
  "another comment line|printf 'untrusted comment: minisign public key of someone else\\n' && tail -n 1 '${pub}'"
  "CRLF line ends|sed 's/$/\\r/' '${pub}'"
  "CRLF without the last line end|sed 's/$/\\r/' '${pub}' | head -c -2")
foreach(form IN LISTS test_key_forms)
  string(FIND "${form}" "|" bar)
  string(SUBSTRING "${form}" 0 ${bar} label)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${form}" ${bar} -1 command)
  execute_process(COMMAND sh -c "(${command}) | base64 -w0" OUTPUT_VARIABLE key RESULT_VARIABLE made)
  if(NOT made EQUAL 0 OR key STREQUAL "")
    message(FATAL_ERROR "could not make the test key ${label}")
  endif()
  expect_refusal(test-key "must not trust it" "the test update key ${label} (${key})"
                 -DVELORA_UPDATE_ENDPOINT=${feed} -DVELORA_UPDATE_PUBKEY=${key})
endforeach()

# A packager's own key is taken, and is what the build trusts.
file(MAKE_DIRECTORY ${WORK}/packager)
execute_process(COMMAND minisign -G -W -p ${WORK}/packager/key.pub -s ${WORK}/packager/key.sec
                RESULT_VARIABLE made OUTPUT_QUIET ERROR_QUIET)
execute_process(COMMAND base64 -w0 ${WORK}/packager/key.pub OUTPUT_VARIABLE packager_key)
if(NOT made EQUAL 0 OR packager_key STREQUAL "")
  message(FATAL_ERROR "minisign could not make a packager's key")
endif()
configure_release(packager-key rc err -DVELORA_UPDATE_ENDPOINT=${feed} -DVELORA_UPDATE_PUBKEY=${packager_key})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a release build refused a packager's own key:\n${err}")
endif()
file(READ ${WORK}/packager-key/generated/build_config.hpp config)
string(FIND "${config}" "update_pubkey = \"${packager_key}\";" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the release build does not trust the packager's key it was given:\n${config}")
endif()

# A key that holds no minisign public key would be trusted by nothing: every
# update would fail its signature check in the users' hands, so the build
# says so instead.
foreach(junk "bm90IGEga2V5" "dW50cnVzdGVkIGNvbW1lbnQ6IG5vIGtleSBoZXJlCg==")
  expect_refusal(junk-key "does not read as a minisign public key" "an update key that holds no key (${junk})"
                 -DVELORA_UPDATE_ENDPOINT=${feed} -DVELORA_UPDATE_PUBKEY=${junk})
endforeach()

# A feed needs its key, and a key its feed.
expect_refusal(feed-only "give both or neither" "a feed without a key" -DVELORA_UPDATE_ENDPOINT=${feed})
file(REMOVE_RECURSE "${WORK}")
