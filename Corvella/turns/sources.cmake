# Whose turn it is: the floating alert panel's window and the composer a turn card opens.
target_sources(corvella_app PRIVATE
    turns/TurnPanelWindow.cpp turns/TurnPanelWindow.h
    turns/TurnMailDraft.cpp turns/TurnMailDraft.h
    turns/TurnAlertComposer.cpp turns/TurnAlertComposer.h
    turns/TurnComposerFactory.cpp turns/TurnComposerFactory.h)
find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(corvella_app PRIVATE PkgConfig::XCB)
