target_sources(devoviza_core PRIVATE "${CMAKE_CURRENT_LIST_DIR}/poll_schedule.cpp")
if(WIN32)
  target_sources(devoviza_win PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/polling_worker.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/version_check.cpp")
endif()
