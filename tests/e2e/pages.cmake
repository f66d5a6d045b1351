# The option pages of the running program.
if(WIN32)
  e2e_scenario(test_pages.py)
endif()
