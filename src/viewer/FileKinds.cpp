// File-kind rules.
