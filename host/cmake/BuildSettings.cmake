# Outside addresses the program talks to. Every default points at this
# machine, so a build that was not asked to be a release can reach nothing
# else; the "release" preset in CMakePresets.json carries the public ones.
set(VELORA_DOH_URL_1 "https://doh1.velora.test/dns-query" CACHE STRING "DNS-over-HTTPS provider 1 (Cloudflare) endpoint")
set(VELORA_DOH_URL_2 "https://doh2.velora.test/dns-query" CACHE STRING "DNS-over-HTTPS provider 2 (Google) endpoint")
set(VELORA_DOH_URL_3 "https://doh3.velora.test/dns-query" CACHE STRING "DNS-over-HTTPS provider 3 (AdGuard) endpoint")
set(VELORA_DOH_URL_4 "https://doh4.velora.test/dns-query" CACHE STRING "DNS-over-HTTPS provider 4 (Quad9) endpoint")
set(VELORA_DOH_BOOTSTRAP_1 "127.0.0.1;127.0.0.1" CACHE STRING "Provider 1 bootstrap addresses (first;second)")
set(VELORA_DOH_BOOTSTRAP_2 "127.0.0.1;127.0.0.1" CACHE STRING "Provider 2 bootstrap addresses (first;second)")
set(VELORA_DOH_BOOTSTRAP_3 "127.0.0.1;127.0.0.1" CACHE STRING "Provider 3 bootstrap addresses (first;second)")
set(VELORA_DOH_BOOTSTRAP_4 "127.0.0.1;127.0.0.1" CACHE STRING "Provider 4 bootstrap addresses (first;second)")

# Each address goes into the program's source as a C string literal, as it
# stands: a quote, a backslash or a control character in one would end the
# literal early or change its text, so the build would fail to compile or
# talk to another address than the one given.
foreach(setting VELORA_DOH_URL_1 VELORA_DOH_URL_2 VELORA_DOH_URL_3 VELORA_DOH_URL_4
                VELORA_DOH_BOOTSTRAP_1 VELORA_DOH_BOOTSTRAP_2 VELORA_DOH_BOOTSTRAP_3 VELORA_DOH_BOOTSTRAP_4)
  if(NOT "${${setting}}" MATCHES "^[]!#-[^-~]*$")
    message(FATAL_ERROR "${setting} holds a quote, a backslash, a blank or a control character: give the address alone")
  endif()
endforeach()

foreach(n 1 2 3 4)
  list(LENGTH VELORA_DOH_BOOTSTRAP_${n} count)
  if(NOT count EQUAL 2)
    message(FATAL_ERROR "VELORA_DOH_BOOTSTRAP_${n} must hold two addresses separated by ';'")
  endif()
  list(GET VELORA_DOH_BOOTSTRAP_${n} 0 VELORA_DOH_BOOT_A_${n})
  list(GET VELORA_DOH_BOOTSTRAP_${n} 1 VELORA_DOH_BOOT_B_${n})
endforeach()

# The release feed and the minisign public key its packages are signed with
# (base64 of the two-line public-key file). Builds with the test hooks point
# at the loopback fixture feed and trust the test key in tests/fixtures/update
# by default; any other build trusts no key unless one is given at configure
# time, and its update commands then answer that updates are not configured.
set(VELORA_TEST_UPDATE_ENDPOINT "https://updates.velora.test/desktop/latest.json")
set(VELORA_TEST_UPDATE_PUBKEY "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQ0NCQzcxODg4Mjc2NjhCOQpSV1M1YUhhQ2lIRzh6UHFaeFBXSDJVZlVEamhkTEM3NC91M3NvRkR0RWlvQzZqNFR6d1drNmViUw==")
if(VELORA_TEST_HOOKS)
  set(velora_default_endpoint "${VELORA_TEST_UPDATE_ENDPOINT}")
  set(velora_default_pubkey "${VELORA_TEST_UPDATE_PUBKEY}")
else()
  set(velora_default_endpoint "")
  set(velora_default_pubkey "")
endif()
set(VELORA_UPDATE_ENDPOINT "${velora_default_endpoint}" CACHE STRING "Release feed address (https, path /desktop/latest.json); empty: no updates")
set(VELORA_UPDATE_PUBKEY "${velora_default_pubkey}" CACHE STRING "minisign public key, base64 of the public-key file; empty: no updates")

if(NOT "${VELORA_UPDATE_ENDPOINT}" MATCHES "^[]!#-[^-~]*$")
  message(FATAL_ERROR "VELORA_UPDATE_ENDPOINT holds a quote, a backslash, a blank or a control character: give the address alone")
endif()
if((VELORA_UPDATE_ENDPOINT STREQUAL "") AND NOT (VELORA_UPDATE_PUBKEY STREQUAL ""))
  message(FATAL_ERROR "VELORA_UPDATE_PUBKEY is set but VELORA_UPDATE_ENDPOINT is not: give both or neither")
endif()
if(NOT (VELORA_UPDATE_ENDPOINT STREQUAL "") AND (VELORA_UPDATE_PUBKEY STREQUAL ""))
  message(FATAL_ERROR "VELORA_UPDATE_ENDPOINT is set but VELORA_UPDATE_PUBKEY is not: give both or neither")
endif()
# The key goes into the program's source as it stands and is read there by
# the updater, strictly: configure reads it by the updater's own rules
# (MinisignKey.cmake) and refuses, with the reason, any value the updater
# would not read, since every update would then fail its signature check on
# the users' machines, long after the build.
include(${CMAKE_CURRENT_LIST_DIR}/MinisignKey.cmake)
set(velora_given_key "")
if(NOT (VELORA_UPDATE_PUBKEY STREQUAL ""))
  # base64 wraps its lines unless told not to; the cache keeps only the first
  # line of a value, so a wrapped key would be another key at the next run.
  if(VELORA_UPDATE_PUBKEY MATCHES "[\r\n]")
    message(FATAL_ERROR "VELORA_UPDATE_PUBKEY holds line breaks: give the base64 of the public-key file on one line (base64 -w0)")
  endif()
  velora_minisign_public_key("${VELORA_UPDATE_PUBKEY}" velora_given_key velora_key_reason)
  if(velora_given_key STREQUAL "")
    message(FATAL_ERROR "VELORA_UPDATE_PUBKEY does not read as a minisign public key (base64 of the public-key file): ${velora_key_reason}")
  endif()
endif()
# The test key's secret half is committed with the fixtures: a build for
# users that trusted it would install whatever anyone signs with it. The key
# itself is compared (key id and key bytes), so another comment line or other
# line ends in its file do not pass it off as another key.
if(NOT VELORA_TEST_HOOKS)
  velora_minisign_public_key("${VELORA_TEST_UPDATE_PUBKEY}" velora_test_key velora_key_reason)
  if(velora_test_key STREQUAL "")
    message(FATAL_ERROR "the fixtures' update key in BuildSettings.cmake does not read as a minisign public key: ${velora_key_reason}")
  endif()
  if(velora_test_key STREQUAL velora_given_key)
    message(FATAL_ERROR "VELORA_UPDATE_PUBKEY is the test key of tests/fixtures/update: a build without the test hooks must not trust it")
  endif()
endif()
