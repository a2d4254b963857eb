// Worked pixels of the figures scenes: see tests/scenes/support/WorkedPixels.h.
