target_sources(devoviza_core PRIVATE "${CMAKE_CURRENT_LIST_DIR}/poll_schedule.cpp")
