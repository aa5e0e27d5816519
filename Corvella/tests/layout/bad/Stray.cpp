// Defines one mutable global integer with external linkage, initialised to zero.
int stray = 0;
