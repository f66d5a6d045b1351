devoviza_test(pages.browser_launcher SOURCES "${CMAKE_CURRENT_LIST_DIR}/browser_launcher_test.cpp" LOCKS browser_registry)
if(TARGET test_pages_browser_launcher)
  target_compile_definitions(test_pages_browser_launcher PRIVATE DEVOVIZA_TEST_BIN_UNIX="${CMAKE_BINARY_DIR}/bin")
  add_dependencies(test_pages_browser_launcher browser_recorder)
endif()
devoviza_test(pages.dlg_summary SOURCES "${CMAKE_CURRENT_LIST_DIR}/dlg_summary_test.cpp" LOCKS browser_registry program_state desktop_input)
if(TARGET test_pages_dlg_summary)
  add_dependencies(test_pages_dlg_summary browser_recorder)
endif()
if(WIN32)
  # Real double-clicks: a prefix and display of its own, so no other test's
  # window can be under the pointer.
  set_tests_properties(pages.dlg_summary PROPERTIES
    ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine/input;DISPLAY=")
endif()
