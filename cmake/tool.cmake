# A tool is two libraries and a program, so that the tests and the fuzz targets link the same
# code as the program:
#   <tool>_core      the pure code in <tool>/core/: it decides every byte and makes no system
#                    call; its include path holds only core/ and host/, so a core file that
#                    reached for the platform layer would not compile;
#   <tool>_platform  the thin layer in <tool>/platform/ over the terminal, files and signals;
#   <tool>           the program, <tool>/main.cpp, installed with its man page man/<tool>.1.

# zelta_core_library(<tool> <source>...): <tool>_core from core/<source>...
function(zelta_core_library tool)
  list(TRANSFORM ARGN PREPEND core/)
  add_library(${tool}_core STATIC ${ARGN})
  target_include_directories(${tool}_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/core)
  target_link_libraries(${tool}_core PUBLIC host)
  target_link_libraries(${tool}_core PRIVATE zelta_warnings)
endfunction()

# zelta_platform_library(<tool> <source>...): <tool>_platform from platform/<source>..., on
# <tool>_core.
function(zelta_platform_library tool)
  list(TRANSFORM ARGN PREPEND platform/)
  add_library(${tool}_platform STATIC ${ARGN})
  target_include_directories(${tool}_platform PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/platform)
  target_link_libraries(${tool}_platform PUBLIC ${tool}_core)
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
