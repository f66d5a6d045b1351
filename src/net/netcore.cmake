# The platform-free half of the server communication: parser, answer readers
# and history files.
set(netcore_sources
  "${CMAKE_CURRENT_LIST_DIR}/tag_parser.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/xml_result.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/notified_history.cpp")
target_sources(devoviza_core PRIVATE ${netcore_sources})
# The fuzz target needs coverage of the code it drives, not only of itself;
# the sanitizer runtime of the same build supplies the coverage callbacks.
if(DEVOVIZA_FUZZ AND DEVOVIZA_SANITIZE AND NOT WIN32)
  set_source_files_properties(${netcore_sources} TARGET_DIRECTORY devoviza_core
    PROPERTIES COMPILE_OPTIONS "-fsanitize=fuzzer-no-link")
endif()
