// Replaced by the widget stand-ins.
