namespace kelo::sim {}
