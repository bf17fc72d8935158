# The native build of the pure logic (see CMakePresets.json, preset native).
