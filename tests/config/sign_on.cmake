devoviza_test(config.sign_on WITH_SIM
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/sign_on_test.cpp" "${CMAKE_CURRENT_LIST_DIR}/../common/sim_control.cpp")
