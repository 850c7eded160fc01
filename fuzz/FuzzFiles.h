// FuzzFiles.h - the files the fuzzing targets work on: inputs as in-memory files, and a small
// published library (pictures, a film, a missing file, preferences) in a temporary folder.
#pragma once

#include "cf/cftempl.h"
#include "web/Site.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzfiles {

// The credentials the library's preferences ask for, and the header that gives them.
constexpr const char kUser[] = "ana";
constexpr const char kPass[] = "s3cret:pass";
constexpr const char kAuthorization[] = "Basic YW5hOnMzY3JldDpwYXNz"; // ana:s3cret:pass

// A descriptor of an in-memory file holding the size bytes at data; the caller closes it.
// Aborts when none can be made.
int memoryDescriptor(const uint8_t* data, size_t size);

// A URL named path (only its name is used, to pick among types) whose first read stream reads
// the size bytes at data from an in-memory file of its own. Aborts when none can be made.
CFURL_t memoryFile(const uint8_t* data, size_t size, const char* path);

// Traps unless a JPEG made (made) is readable and inside width × height, and a refusal wrote
// nothing.
void expectMade(bool made, const std::string& jpeg, uint32_t width, uint32_t height);

// Writes, once, into a folder removed when the process exits: library 1 (album 1
// "Summer": photo 10 a JPEG turned by EXIF, 11 a film, 12 a grey JPEG, 13 a missing file; album 2
// "Winter": photo 12) and library 2 (album 5 "Road", photos 100 to 102), preferences
// asking for kUser and kPass with no cache of made pictures; points the preferences, the
// resources (the source tree's) and the cache folder there.
void setUpLibrary();
// The site the request step answers with, over that library (set up on the first call).
Site& fuzzSite();

} // namespace fuzzfiles
