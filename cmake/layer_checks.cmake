# The layers the build holds, checked by building a file set up as core code is (cmake/tool.cmake)
# that breaks a rule: the build must fail, for that reason. Each target is built only by its
# test; a file that keeps every rule is built the same way and must compile, so the two failing
# builds fail for their include alone.
function(zelta_layer_check name source)
  add_library(layer_check_${name} OBJECT EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/layer_checks/${source})
  zelta_core_rules(layer_check_${name})
  add_test(NAME layers.${name}
           COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target layer_check_${name})
  # The checks build in the one build tree: one at a time.
  set_tests_properties(layers.${name} PROPERTIES RESOURCE_LOCK zelta_build_tree ${ARGN})
endfunction()

zelta_layer_check(core_may_include_pure_host allowed.cpp)
zelta_layer_check(core_cannot_include_host_system_part host_system_part.cpp
                  PASS_REGULAR_EXPRESSION "controlling_terminal\\.h.*(No such file|file not found)")
zelta_layer_check(core_cannot_include_system_header system_header.cpp
                  PASS_REGULAR_EXPRESSION "core/ includes no system header")
