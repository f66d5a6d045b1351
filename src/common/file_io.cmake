target_sources(devoviza_core PRIVATE "${CMAKE_CURRENT_LIST_DIR}/file_io.cpp")
