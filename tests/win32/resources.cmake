devoviza_test(win32.resources SOURCES "${CMAKE_CURRENT_LIST_DIR}/resources_test.cpp")
if(WIN32)
  # The same binary in the Korean prefix: Wine takes the interface language from LANG.
  add_test(NAME win32.resources.ko COMMAND test_win32_resources)
  set_tests_properties(win32.resources.ko PROPERTIES ENVIRONMENT "LANG=ko_KR.UTF-8;DEVOVIZA_EXPECT_LANG=ko" TIMEOUT 300)
endif()
