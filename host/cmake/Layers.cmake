# One static library per folder of cmake/layer_rules.cmake, velora_<folder>,
# linked with the libraries of the folders it may use. A folder's headers are
# reachable only through an include root of its own (<build>/include/<folder>,
# holding a link named after the folder), which its library hands on to what
# links it: a target finds the headers of the folders below it and no others,
# so an include that climbs a layer does not compile. The check target reads
# the rules off the sources as well, for what a compiler cannot see (a
# relative path, a header of the GTK layer, a folder used only through
# another one).
include(${CMAKE_CURRENT_LIST_DIR}/layer_rules.cmake)

file(GLOB_RECURSE VELORA_CHECKED_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.hpp ${CMAKE_SOURCE_DIR}/context/*.cpp ${CMAKE_SOURCE_DIR}/context/*.hpp)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/layers-checked.stamp
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/check_layers.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/layers-checked.stamp
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/check_layers.cmake ${CMAKE_CURRENT_LIST_DIR}/layer_rules.cmake ${VELORA_CHECKED_SOURCES}
  COMMENT "Checking that every include points down or sideways"
  VERBATIM)
add_custom_target(velora_layer_check DEPENDS ${CMAKE_BINARY_DIR}/layers-checked.stamp)

# velora_folder(<folder> [EXCLUDE <regex>...] [LINKS <target>...])
# Called from the folder's own CMakeLists.txt: the library of its *.cpp files
# (less those matching EXCLUDE, which another target builds).
function(velora_folder folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXCLUDE;LINKS")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(pattern IN LISTS arg_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  set(target velora_${folder})
  add_library(${target} STATIC ${sources})

  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})

  foreach(used IN LISTS VELORA_USES_${folder})
    target_link_libraries(${target} PUBLIC velora_${used})
  endforeach()
  target_link_libraries(${target} PUBLIC ${arg_LINKS})
  target_compile_options(${target} PRIVATE ${VELORA_WARNINGS})
  if(VELORA_TEST_HOOKS)
    target_compile_definitions(${target} PRIVATE VELORA_TEST_HOOKS=1)
  endif()
  # In the build directory itself, where the proxy benchmark links them.
  set_target_properties(${target} PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  add_dependencies(${target} velora_layer_check)
endfunction()
