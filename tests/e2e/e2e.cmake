# End-to-end scenarios: pytest drives the real program under Wine.
if(NOT WIN32)
  return()
endif()

add_executable(winctl "${CMAKE_CURRENT_LIST_DIR}/winctl.cpp")
target_link_options(winctl PRIVATE -municode)
target_link_libraries(winctl PRIVATE user32)

# e2e_scenario(<file>): one ctest entry per scenario file; they share the
# e2e prefixes and fixed ports, so they never run side by side.
function(e2e_scenario file)
  get_filename_component(stem "${file}" NAME_WE)
  string(REGEX REPLACE "^test_" "" stem "${stem}")
  set(name "e2e.${stem}")
  add_test(NAME ${name}
    COMMAND /usr/bin/python3 -m pytest -q -p no:cacheprovider "${CMAKE_CURRENT_LIST_DIR}/${file}"
    WORKING_DIRECTORY "${CMAKE_CURRENT_LIST_DIR}")
  set_tests_properties(${name} PROPERTIES
    # A display of its own: real clicks must not land on the unit tests' desktop,
    # which shares the X server given to ctest.
    ENVIRONMENT "DEVOVIZA_BUILD_DIR=${CMAKE_BINARY_DIR};DISPLAY="
    RESOURCE_LOCK "e2e;update_port"
    TIMEOUT 900)
endfunction()

e2e_scenario(test_smoke.py)
