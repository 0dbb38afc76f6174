// The two small writers of the listing's head.
#pragma once

#include "host/listing_stream.h"

// The separator: 79 times the box line, with no line end after it.
void Line(ListingStream& fp);

// A line end, then the text file `call` copied unchanged (nothing when it cannot be read).
void AddFile(const char* call, ListingStream& fp);
