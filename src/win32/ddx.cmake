if(WIN32)
  target_sources(devoviza_win PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/ddx.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/message_box.cpp")
endif()
