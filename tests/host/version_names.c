/* A library that carries nothing but its version block, for the preferences folder's test. */
int version_names_library;
