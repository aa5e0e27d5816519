# The agenda: where tasks fall in time, the day's entries, the pending tasks, and the view models
# of the day page and the pending list.
target_sources(corvella_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AgendaRecurrence.cpp ${CMAKE_CURRENT_LIST_DIR}/AgendaRecurrence.h
    ${CMAKE_CURRENT_LIST_DIR}/AgendaEntries.cpp ${CMAKE_CURRENT_LIST_DIR}/AgendaEntries.h
    ${CMAKE_CURRENT_LIST_DIR}/AgendaTexts.cpp ${CMAKE_CURRENT_LIST_DIR}/AgendaTexts.h
    ${CMAKE_CURRENT_LIST_DIR}/AgendaCalendar.cpp ${CMAKE_CURRENT_LIST_DIR}/AgendaCalendar.h
    ${CMAKE_CURRENT_LIST_DIR}/AgendaDayModel.cpp ${CMAKE_CURRENT_LIST_DIR}/AgendaDayModel.h
    ${CMAKE_CURRENT_LIST_DIR}/AgendaInboxModel.cpp ${CMAKE_CURRENT_LIST_DIR}/AgendaInboxModel.h)
