devoviza_test(net.poll_schedule PLATFORM_FREE SOURCES "${CMAKE_CURRENT_LIST_DIR}/poll_schedule_test.cpp")
devoviza_test(net.polling_worker WITH_SIM
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/polling_worker_test.cpp" "${CMAKE_CURRENT_LIST_DIR}/worker_support.cpp"
  LOCKS program_state)
devoviza_test(net.version_check WITH_SIM SIM_UPDATE
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/version_check_test.cpp" "${CMAKE_CURRENT_LIST_DIR}/worker_support.cpp"
  LOCKS program_state)
