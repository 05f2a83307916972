#pragma once
// XML text nested too deeply for the XML parser, whose recursion would run out of stack on it.

#include <cstddef>
#include <string>

// Where the markup starts to nest deeper than _maxNesting elements, or npos. Counts the start
// tags that are still open, reading the text as the parser does; nodes that cannot hold
// elements count nothing.
size_t findTooDeepNesting(const std::string& _text, int _maxNesting);
