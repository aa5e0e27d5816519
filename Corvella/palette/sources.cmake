# The command palette: its rules, its state and its key monitor.
target_sources(corvella_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PaletteRules.cpp ${CMAKE_CURRENT_LIST_DIR}/PaletteRules.h
    ${CMAKE_CURRENT_LIST_DIR}/PaletteModel.cpp ${CMAKE_CURRENT_LIST_DIR}/PaletteModel.h
    ${CMAKE_CURRENT_LIST_DIR}/PaletteRowModel.cpp ${CMAKE_CURRENT_LIST_DIR}/PaletteRowModel.h
    ${CMAKE_CURRENT_LIST_DIR}/PaletteKeyMonitor.cpp ${CMAKE_CURRENT_LIST_DIR}/PaletteKeyMonitor.h)
