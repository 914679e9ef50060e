// Replaced by the picture control.
