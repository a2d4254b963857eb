// Worked pixels of the halcyra scenes: see tests/scenes/support/WorkedPixels.h.
