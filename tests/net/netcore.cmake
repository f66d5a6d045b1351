devoviza_test(net.tag_parser PLATFORM_FREE SOURCES "${CMAKE_CURRENT_LIST_DIR}/tag_parser_test.cpp")
