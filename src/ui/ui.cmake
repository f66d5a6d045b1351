# The main sheet and the tray icon.
if(WIN32)
  target_sources(devoviza_win PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/main_sheet.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/system_tray.cpp")
endif()
