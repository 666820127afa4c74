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

// Save (the event log) failed for another reason than a full disk: %1 the file, %2 the reason.
inline constexpr int kEventLogNotSaved = 2070;
inline constexpr char16_t kEventLogNotSavedText[] = u"The event list could not be saved to %1:\n%2";
// Why a file was not written: the chosen name is a link that another user owns.
inline constexpr int kForeignLink = 2071;
inline constexpr char16_t kForeignLinkText[] = u"It is a link owned by another user.";
// Why a file was not written: the pipe or device did not take the data in time.
inline constexpr int kNotReadInTime = 2072;
inline constexpr char16_t kNotReadInTimeText[] = u"Nothing read the data in time.";

}  // namespace kelo::txt
