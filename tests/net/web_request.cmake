devoviza_test(net.web_request WITH_SIM
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/web_request_test.cpp" "${CMAKE_CURRENT_LIST_DIR}/../common/sim_control.cpp")
