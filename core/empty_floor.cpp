// A floor of the engine whose folders hold no code yet: an archive needs one object.
