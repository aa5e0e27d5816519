# The agenda: where tasks fall in time and the month grid's arithmetic.
target_sources(corvella_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AgendaRecurrence.cpp ${CMAKE_CURRENT_LIST_DIR}/AgendaRecurrence.h
    ${CMAKE_CURRENT_LIST_DIR}/AgendaMonth.cpp ${CMAKE_CURRENT_LIST_DIR}/AgendaMonth.h)
