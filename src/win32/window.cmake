if(WIN32)
  target_sources(devoviza_win PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/window.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/dialog.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/property_sheet.cpp")
endif()
