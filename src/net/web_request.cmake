if(WIN32)
  target_sources(devoviza_win PRIVATE "${CMAKE_CURRENT_LIST_DIR}/web_request.cpp")
endif()
