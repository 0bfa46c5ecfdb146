// A library named like a skin that has no LoadSkin.
extern "C" __attribute__((visibility("default"))) int SomethingElse() { return 1; }
