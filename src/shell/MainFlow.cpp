// Start procedure.
