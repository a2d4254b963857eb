// Worked pixels of the fullscreen scenes: see tests/scenes/support/WorkedPixels.h.
