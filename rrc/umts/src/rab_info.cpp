// Radio-bearer information.
