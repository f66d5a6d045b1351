# The options sheet, the tray icon and menu, start and end of the program.
if(WIN32)
  e2e_scenario(test_sheet.py)
endif()
