#pragma once

// Every text id of the program, each next to its built-in text (the fallback when texts.txt
// has no text for it). Look a text up with TextTable::text(id, fallback).
//
// Ids are part of the external interface: texts.txt keys its lines by them, so they never
// change. Control captions are keyed by control id (controls/control_ids.h) instead.
namespace kelo::txt {

// -- Texts of the window and its messages --

// -- Ports and adapters --

// -- Verified writes and the window's feedback --

// -- Hostile input --

// -- Command-line program --

// -- Texts that had no id before (installation, help, files) --

}  // namespace kelo::txt
