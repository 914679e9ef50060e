// Replaced by the slider.
