# The four pages of the options sheet and the hyperlink control.
if(WIN32)
  target_sources(devoviza_win PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/page_connect.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/page_alert.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/page_etc.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/page_info.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/hyperlink.cpp")
endif()
