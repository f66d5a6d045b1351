# Browser launcher and the "New notification" dialog.
if(WIN32)
  target_sources(devoviza_win PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/browser_launcher.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/dlg_summary.cpp")
endif()
