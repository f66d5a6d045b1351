devoviza_test(net.poll_schedule PLATFORM_FREE SOURCES "${CMAKE_CURRENT_LIST_DIR}/poll_schedule_test.cpp")
