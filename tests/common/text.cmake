devoviza_test(common.text PLATFORM_FREE SOURCES "${CMAKE_CURRENT_LIST_DIR}/text_test.cpp")
