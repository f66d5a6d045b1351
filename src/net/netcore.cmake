# The platform-free half of the server communication: parser, answer readers
# and history files.
target_sources(devoviza_core PRIVATE
  "${CMAKE_CURRENT_LIST_DIR}/tag_parser.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/xml_result.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/notified_history.cpp")
