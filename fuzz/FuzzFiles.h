// FuzzFiles.h - the files the fuzzing targets work on: inputs as in-memory files, and a small
// published library (pictures, a film, a missing file, preferences) in a temporary folder.
#pragma once

#include "cf/cftempl.h"

#include <cstddef>
#include <cstdint>

namespace fuzzfiles {

// The credentials the library's preferences ask for, and the header that gives them.
constexpr const char kUser[] = "ana";
constexpr const char kPass[] = "s3cret:pass";
constexpr const char kAuthorization[] = "Basic YW5hOnMzY3JldDpwYXNz"; // ana:s3cret:pass

// A URL named path (only its name is used, to pick among types) whose first read stream reads
// the size bytes at data from an anonymous in-memory file. Each call makes a file of its own.
// The caller must release the URL. Aborts when no in-memory file can be made.
CFURLRef copyMemoryFileURL(const uint8_t* data, size_t size, const char* path);

// Writes the library once into a folder of this process's own (removed with everything in it
// when the process exits): library 1 "Family" (albums 1 "Summer" with photos 10 to 13,
// 2 "Winter" with photo 12) and library 2 "Trips" (album 5 "Road", photos 100 to 102), preferences
// asking for kUser and kPass with no cache of made pictures, and points the preferences, the
// resources (the source tree's) and the cache folder there. Photo 10 is a JPEG turned by EXIF, 11 a
// film, 12 a grey JPEG, 13 a missing file.
void setUpLibrary();

} // namespace fuzzfiles
