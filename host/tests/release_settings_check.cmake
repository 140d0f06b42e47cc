# Configures the release preset in scratch directories (without the program
# and the tests, which need nothing of this) and checks what it trusts:
# no update feed or key unless given, never the fixtures' test key, never a
# key its updater cannot read, and never a feed without a key.
#   cmake -DSOURCE=<host dir> -DWORK=<scratch dir> -P release_settings_check.cmake
cmake_minimum_required(VERSION 3.25)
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

# Configures with the given settings and expects a refusal whose text holds
# every piece of `reasons` (a list); `what` says in the failure what was
# wrongly taken. Every refusal configures the same scratch directory, so
# that only the first one looks for the compilers; each row is reported, and
# the check fails at its end.
function(expect_refusal reasons what)
  configure_release(refused rc err ${ARGN})
  set(missing "")
  foreach(reason IN LISTS reasons)
    string(FIND "${err}" "${reason}" at)
    if(at EQUAL -1)
      list(APPEND missing "${reason}")
    endif()
  endforeach()
  if(rc EQUAL 0 OR missing)
    message(SEND_ERROR "a release build took ${what}:\n${err}")
  endif()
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

# Every form of the fixtures' key file in public_key_forms.txt, the rows the
# updater's own unit test reads too: a form the updater reads as the key is
# refused as the test key (the trust is in the key id and key bytes, not in
# the file's text), and any other form the updater cannot read is refused
# with its reason, never taken into a build whose every update would fail.
set(fixtures ${SOURCE}/../tests/fixtures/update)
set(feed https://updates.example/desktop/latest.json)
file(STRINGS ${fixtures}/minisign.pub pub LIMIT_COUNT 2)
list(GET pub 0 pub_comment)
list(GET pub 1 pub_key)
file(STRINGS ${fixtures}/public_key_forms.txt forms)
foreach(row IN LISTS forms)
  if(row STREQUAL "" OR row MATCHES "^#")
    continue()
  endif()
  if(NOT row MATCHES "^([^|]+)\\|([^|]+)\\|(.*)$")
    message(FATAL_ERROR "public_key_forms.txt: not verdict|label|bytes: ${row}")
  endif()
  set(verdict "${CMAKE_MATCH_1}")
  set(label "${CMAKE_MATCH_2}")
  set(bytes "${CMAKE_MATCH_3}")
  string(REPLACE "{comment}" "${pub_comment}" bytes "${bytes}")
  string(REPLACE "{key}" "${pub_key}" bytes "${bytes}")
  string(REPLACE "\\n" "\n" bytes "${bytes}")
  string(REPLACE "\\r" "\r" bytes "${bytes}")
  string(REPLACE "\\t" "\t" bytes "${bytes}")
  file(WRITE ${WORK}/form.pub "${bytes}")
  execute_process(COMMAND base64 -w0 ${WORK}/form.pub OUTPUT_VARIABLE key RESULT_VARIABLE made)
  if(NOT made EQUAL 0 OR key STREQUAL "")
    message(FATAL_ERROR "could not encode the test key ${label}")
  endif()
  if(verdict STREQUAL "key")
    expect_refusal("must not trust it" "the test update key ${label} (${key})"
                   -DVELORA_UPDATE_ENDPOINT=${feed} -DVELORA_UPDATE_PUBKEY=${key})
  else()
    expect_refusal("does not read as a minisign public key;${verdict}"
                   "an update key the updater cannot read, ${label} (${key})"
                   -DVELORA_UPDATE_ENDPOINT=${feed} -DVELORA_UPDATE_PUBKEY=${key})
  endif()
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

# The value itself is one line of strict base64, as the updater decodes it,
# and the program's source holds it as it stands: the packager's key wrapped
# the way base64 wraps by default (a value CMake's cache cannot even keep),
# without its padding, or with a blank, a quote or a backslash added is
# refused with its reason, never a build that fails to compile.
execute_process(COMMAND base64 ${WORK}/packager/key.pub OUTPUT_VARIABLE value_wrapped)
string(REGEX REPLACE "=+$" "" value_unpadded "${packager_key}")
set(value_blank " ${packager_key}")
set(value_quoted "${packager_key}\"\\x")
foreach(row "wrapped|holds line breaks" "unpadded|value is not base64" "blank|value is not base64"
            "quoted|value is not base64")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 form)
  list(GET row 1 reason)
  expect_refusal("${reason}" "the packager's key ${form} (${value_${form}})"
                 -DVELORA_UPDATE_ENDPOINT=${feed} "-DVELORA_UPDATE_PUBKEY=${value_${form}}")
endforeach()

# A key that holds no minisign public key would be trusted by nothing: every
# update would fail its signature check in the users' hands, so the build
# says so instead.
foreach(junk "bm90IGEga2V5" "dW50cnVzdGVkIGNvbW1lbnQ6IG5vIGtleSBoZXJlCg==")
  expect_refusal("does not read as a minisign public key" "an update key that holds no key (${junk})"
                 -DVELORA_UPDATE_ENDPOINT=${feed} -DVELORA_UPDATE_PUBKEY=${junk})
endforeach()

# The addresses go into the program's source as they stand: one holding a
# quote, a backslash or a blank is refused with its reason, never a build
# that fails to compile or asks another address than the one given.
foreach(row "VELORA_UPDATE_ENDPOINT|https://updates.example/desktop/latest.json\"" "VELORA_UPDATE_ENDPOINT|https://updates.example/a\\b"
            "VELORA_DOH_URL_2|https://doh.example/dns-query\"" "VELORA_DOH_URL_4|https://doh.example/dns query")
  string(FIND "${row}" "|" bar)
  string(SUBSTRING "${row}" 0 ${bar} setting)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${row}" ${from} -1 value)
  expect_refusal("${setting} holds a quote, a backslash, a blank or a control character"
                 "${setting} = ${value}" -DVELORA_UPDATE_ENDPOINT=${feed} -DVELORA_UPDATE_PUBKEY=${packager_key}
                 "-D${setting}=${value}")
endforeach()

# A feed needs its key, and a key its feed.
expect_refusal("give both or neither" "a feed without a key" -DVELORA_UPDATE_ENDPOINT=${feed})
file(REMOVE_RECURSE "${WORK}")
