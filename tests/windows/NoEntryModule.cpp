// A module in the place of the help engine that lacks its entry point.
extern "C" __attribute__((visibility("default"))) int NotTheHelpEntry() { return 0; }
