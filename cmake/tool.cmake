# zelta_core_library(<tool> <source>...): <tool>_core, a static library of every source of the
# tool but main.cpp, so that the tests link the same code as the program. Its headers are in
# src/; it builds on the host library.
function(zelta_core_library tool)
  add_library(${tool}_core STATIC ${ARGN})
  target_include_directories(${tool}_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${tool}_core PUBLIC host)
  target_compile_options(${tool}_core PRIVATE ${PROJECT_WARNINGS})
endfunction()

# zelta_program(<tool>): the program <tool> from src/main.cpp on <tool>_core, installed with its
# man page man/<tool>.1, in which @ZELTA_LINUX_NOTES@ becomes the installed host notes' path.
function(zelta_program tool)
  add_executable(${tool} src/main.cpp)
  target_link_libraries(${tool} PRIVATE ${tool}_core)
  target_compile_options(${tool} PRIVATE ${PROJECT_WARNINGS})
  install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  configure_file(man/${tool}.1 ${CMAKE_CURRENT_BINARY_DIR}/man/${tool}.1 @ONLY)
  zelta_install_gzipped(${CMAKE_CURRENT_BINARY_DIR}/man/${tool}.1 ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
