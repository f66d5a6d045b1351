if(WIN32)
  target_sources(devoviza_win PRIVATE "${CMAKE_CURRENT_LIST_DIR}/sign_on.cpp")
endif()
