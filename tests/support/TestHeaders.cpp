// The translation unit of the headers every test program reads, compiled once for all of
// them (suite_test_pch); it has no code of its own.
