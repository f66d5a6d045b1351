devoviza_test(ui.popup_geometry PLATFORM_FREE SOURCES "${CMAKE_CURRENT_LIST_DIR}/popup_geometry_test.cpp")
devoviza_test(ui.notification_text PLATFORM_FREE SOURCES "${CMAKE_CURRENT_LIST_DIR}/notification_text_test.cpp")
devoviza_test(ui.taskbar_notifier SOURCES "${CMAKE_CURRENT_LIST_DIR}/taskbar_notifier_test.cpp" LOCKS desktop_input)
if(WIN32)
  # Real mouse input: a prefix and display of its own, so no other test's
  # window can be under the pointer.
  set_tests_properties(ui.taskbar_notifier PROPERTIES
    ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine/input;DISPLAY=")
endif()
