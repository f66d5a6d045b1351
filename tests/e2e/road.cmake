# The whole road of the program, end to end in both languages, and the faults
# of a server while it runs.
if(WIN32)
  target_link_libraries(winctl PRIVATE shell32)  # traydelete
  e2e_scenario(test_road.py)
  e2e_scenario(test_faults.py)
endif()
