target_sources(devoviza_core PRIVATE "${CMAKE_CURRENT_LIST_DIR}/text.cpp")
