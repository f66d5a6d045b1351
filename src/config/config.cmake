target_sources(devoviza_core PRIVATE
  "${CMAKE_CURRENT_LIST_DIR}/blowfish.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/credential_cipher.cpp")
if(WIN32)
  target_sources(devoviza_win PRIVATE "${CMAKE_CURRENT_LIST_DIR}/notifier_config.cpp")
endif()
