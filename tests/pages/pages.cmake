# The option pages against the real registry and real windows, in both
# interface languages; the icons and skin as resources and as generated.
devoviza_test(pages.pages
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/pages_test.cpp" "${CMAKE_CURRENT_LIST_DIR}/page_test_support.cpp"
  LOCKS program_state)
devoviza_test(pages.controls
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/controls_test.cpp" "${CMAKE_CURRENT_LIST_DIR}/page_test_support.cpp")
if(WIN32)
  add_test(NAME pages.pages.ko COMMAND test_pages_pages)
  set_tests_properties(pages.pages.ko PROPERTIES
    ENVIRONMENT "LANG=ko_KR.UTF-8;DEVOVIZA_EXPECT_LANG=ko" RESOURCE_LOCK program_state TIMEOUT 300)
  # The committed pictures are exactly what the generator draws.
  add_test(NAME pages.assets
    COMMAND /usr/bin/python3 "${CMAKE_SOURCE_DIR}/tools/assets/make_images.py" --check)
endif()
