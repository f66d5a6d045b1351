# The simulator's own routes, over real sockets (pytest with Debian's Python).
add_test(NAME sim.routes
  COMMAND /usr/bin/python3 -m pytest -q -p no:cacheprovider "${CMAKE_CURRENT_LIST_DIR}/test_routes.py"
  WORKING_DIRECTORY "${CMAKE_CURRENT_LIST_DIR}")
set_tests_properties(sim.routes PROPERTIES
  ENVIRONMENT "DEVOVIZA_BUILD_DIR=${CMAKE_BINARY_DIR}"
  RESOURCE_LOCK update_port
  TIMEOUT 300)
