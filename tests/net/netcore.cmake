devoviza_test(net.tag_parser PLATFORM_FREE SOURCES "${CMAKE_CURRENT_LIST_DIR}/tag_parser_test.cpp")
devoviza_test(net.xml_result PLATFORM_FREE SOURCES "${CMAKE_CURRENT_LIST_DIR}/xml_result_test.cpp")
devoviza_test(net.notified_history PLATFORM_FREE SOURCES "${CMAKE_CURRENT_LIST_DIR}/notified_history_test.cpp")
devoviza_fuzz(net_answers SOURCES "${CMAKE_CURRENT_LIST_DIR}/answers_fuzz.cpp"
  CORPUS "${CMAKE_CURRENT_LIST_DIR}/fuzz_corpus" SECONDS 20)
