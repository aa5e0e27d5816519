# Whose turn it is: the reading view's turn controls (shared with the assistant, in components/)
# and the floating alert panel's window and views.
target_sources(corvella_app PRIVATE
    components/TurnControlModels.cpp components/TurnControlModels.h)
