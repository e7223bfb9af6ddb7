#pragma once
// The download cache's file names. Safe for untrusted input: every URL gives a plain file
// name inside the cache folder, never a path that leaves it.

#include <string>
#include <string_view>

namespace sparescope::net {

// The cache file name of a URL: a key of 32 lower-case hex digits derived from the whole
// address, then "-" and the URL's file name (its last path piece without the query,
// percent-decoded, each character unsafe in a file name made "_", at most 120 bytes) when it
// has one. The key hashes the address with its scheme and host in lower case, a default port
// dropped, escapes of unreserved characters decoded and every other escape in upper case,
// bytes that need escaping escaped, "." and ".." segments resolved and the fragment dropped;
// the query is kept, and "+" stays a plus. So two spellings of one address share a name, and
// two addresses never do.
std::string CacheFileName(std::string_view url);

// "file://" + the absolute form of path (a relative path is taken from the working
// directory), with "%" written as "%25" so that decoding the URL gives the path back.
std::string FileUrlOf(std::string_view path);

}  // namespace sparescope::net
