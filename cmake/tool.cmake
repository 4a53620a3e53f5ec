# A tool is two libraries and a program, so that the tests and the fuzz targets link the same
# code as the program:
#   <tool>_core      the pure code in <tool>/core/: it decides every byte and makes no system
#                    call. Its include path holds only core/, host's pure part and, first,
#                    cmake/core_guard/, whose headers stand for the system's and stop the build:
#                    a core file that reached for the platform layer, host's system part or a
#                    system header would not compile (cmake/layer_checks.cmake shows it). Every
#                    core header is compiled alone too (<tool>_core_headers), so a header that
#                    only the platform includes is held to the same rule;
#   <tool>_platform  the thin layer in <tool>/platform/ over the terminal, files and signals;
#   <tool>           the program, <tool>/main.cpp, installed with its man page man/<tool>.1.

# zelta_core_rules(<target>): what makes a target's sources core: the guard's headers first on
# the include path, and host's pure part the only part of host it reaches.
function(zelta_core_rules target)
  target_include_directories(${target} BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/cmake/core_guard)
  target_link_libraries(${target} PUBLIC host_pure)
  target_link_libraries(${target} PRIVATE zelta_warnings)
endfunction()

# zelta_core_library(<tool> <source>...): <tool>_core from core/<source>..., and
# <tool>_core_headers, each core header compiled alone under the same rules.
function(zelta_core_library tool)
  list(TRANSFORM ARGN PREPEND core/)
  add_library(${tool}_core STATIC ${ARGN})
  target_include_directories(${tool}_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/core)
  zelta_core_rules(${tool}_core)

  file(GLOB headers RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/core CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/core/*.h)
  set(units "")
  foreach(header IN LISTS headers)
    string(REPLACE ".h" "_alone.cpp" unit ${CMAKE_CURRENT_BINARY_DIR}/core_headers/${header})
    file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${header}\"\n")
    list(APPEND units ${unit})
  endforeach()
  add_library(${tool}_core_headers OBJECT ${units})
  target_include_directories(${tool}_core_headers PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core)
  zelta_core_rules(${tool}_core_headers)
endfunction()

# zelta_platform_library(<tool> <source>...): <tool>_platform from platform/<source>..., on
# <tool>_core.
function(zelta_platform_library tool)
  list(TRANSFORM ARGN PREPEND platform/)
  add_library(${tool}_platform STATIC ${ARGN})
  target_include_directories(${tool}_platform PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/platform)
  target_link_libraries(${tool}_platform PUBLIC ${tool}_core host)
  target_link_libraries(${tool}_platform PRIVATE zelta_warnings)
endfunction()

# The host notes' path as the man page sources give it: where the default prefix puts them.
set(ZELTA_DEFAULT_LINUX_NOTES /usr/local/share/doc/zelta-tools/linux.md)

# zelta_program(<tool>): the program from main.cpp on both libraries, installed with its man
# page man/<tool>.1, in which the host notes' path under the default prefix becomes their
# installed path under this build's prefix (the source stays a page as the reader sees it).
function(zelta_program tool)
  add_executable(${tool} main.cpp)
  target_link_libraries(${tool} PRIVATE ${tool}_platform zelta_warnings)
  install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/man/${tool}.1)
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${tool}.1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(FIND "${text}" "${ZELTA_DEFAULT_LINUX_NOTES}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${source} does not name ${ZELTA_DEFAULT_LINUX_NOTES}")
  endif()
  string(REPLACE "${ZELTA_DEFAULT_LINUX_NOTES}" "${ZELTA_LINUX_NOTES}" text "${text}")
  # Written through a copy that only replaces a changed page, so the gzipped page is not made
  # again at every configure.
  file(WRITE ${page}.new "${text}")
  configure_file(${page}.new ${page} COPYONLY)
  zelta_install_gzipped(${page} ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
