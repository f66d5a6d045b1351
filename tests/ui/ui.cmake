# The main sheet's summary handling and the tray icon.
devoviza_test(ui.sheet_summary SOURCES "${CMAKE_CURRENT_LIST_DIR}/sheet_summary_test.cpp")
devoviza_test(ui.system_tray SOURCES "${CMAKE_CURRENT_LIST_DIR}/system_tray_test.cpp" LOCKS tray)
