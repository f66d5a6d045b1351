# The stand-in browsers of the tests and the notification scenarios.
if(NOT WIN32)
  return()
endif()

add_executable(browser_recorder "${CMAKE_CURRENT_LIST_DIR}/recorder/recorder.cpp")
target_link_options(browser_recorder PRIVATE -municode)
file(COPY "${CMAKE_CURRENT_LIST_DIR}/recorder/record-browser.sh" DESTINATION "${CMAKE_BINARY_DIR}/bin"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

add_executable(popup_cycler "${CMAKE_CURRENT_LIST_DIR}/recorder/popup_cycler.cpp")
target_link_options(popup_cycler PRIVATE -municode)

e2e_scenario(test_notifications.py)
