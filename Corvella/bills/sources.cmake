# Bills: the editor and password sheets' view models.
target_sources(corvella_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BillSheets.cpp ${CMAKE_CURRENT_LIST_DIR}/BillSheets.h)
