devoviza_test(config.cipher PLATFORM_FREE SOURCES "${CMAKE_CURRENT_LIST_DIR}/cipher_test.cpp")

# The program's cipher against pycryptodome with the build's key and IV.
add_executable(config_cipher_tool "${CMAKE_CURRENT_LIST_DIR}/cipher_tool.cpp")
target_link_libraries(config_cipher_tool PRIVATE devoviza_core)
if(WIN32)
  set(_cipher_runner "${DEVOVIZA_WINE_RUN}")
else()
  set(_cipher_runner "")
endif()
add_test(NAME config.cipher_interop
  COMMAND /usr/bin/python3 "${CMAKE_CURRENT_LIST_DIR}/cipher_interop.py"
    "${CMAKE_BINARY_DIR}/build_settings.json" "$<TARGET_FILE:config_cipher_tool>" ${_cipher_runner})
set_tests_properties(config.cipher_interop PROPERTIES TIMEOUT 300)

devoviza_test(config.notifier_config SOURCES "${CMAKE_CURRENT_LIST_DIR}/notifier_config_test.cpp" LOCKS program_state)
if(WIN32)
  # Again in the Korean prefix: the title, and so the program's key, differs.
  add_test(NAME config.notifier_config.ko COMMAND test_config_notifier_config)
  set_tests_properties(config.notifier_config.ko PROPERTIES
    ENVIRONMENT "LANG=ko_KR.UTF-8;DEVOVIZA_EXPECT_LANG=ko" TIMEOUT 300 RESOURCE_LOCK program_state)
endif()
