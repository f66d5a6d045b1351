# The popup above the taskbar and the texts it shows.
target_sources(devoviza_core PRIVATE
  "${CMAKE_CURRENT_LIST_DIR}/popup_geometry.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/notification_text.cpp")
if(WIN32)
  target_sources(devoviza_win PRIVATE "${CMAKE_CURRENT_LIST_DIR}/taskbar_notifier.cpp")
endif()
