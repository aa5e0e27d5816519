# Whose turn it is: the reading view's turn controls (shared with the assistant, in components/)
# and the floating alert panel's window.
target_sources(corvella_app PRIVATE
    components/TurnControlModels.cpp components/TurnControlModels.h
    turns/TurnPanelWindow.cpp turns/TurnPanelWindow.h
    turns/TurnMailDraft.cpp turns/TurnMailDraft.h
    turns/TurnAlertComposer.cpp turns/TurnAlertComposer.h
    turns/TurnComposerFactory.cpp turns/TurnComposerFactory.h)
find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(corvella_app PRIVATE PkgConfig::XCB)
