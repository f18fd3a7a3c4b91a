// Tree routines.
