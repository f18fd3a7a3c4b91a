// Platform layer.
